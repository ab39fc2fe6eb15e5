#include "core/symbol.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

namespace vanto {

const uint32_t* g_symbol_canons = nullptr;

namespace {

struct Symbol {
    const char* text;   // malloc'd, never freed: symbols live as long as the process
    uint32_t length;
};

struct SymbolTable {
    std::vector<Symbol> symbols;
    std::vector<uint32_t> canons;  // parallel to symbols, exposed as g_symbol_canons
    // Keys view the symbol texts themselves, which never move.
    std::unordered_map<std::string_view, uint32_t> by_spelling;
    std::unordered_map<std::string, uint32_t> by_folded;

    SymbolTable() {
        symbols.reserve(4096);
        canons.reserve(4096);
        by_spelling.reserve(4096);
        by_folded.reserve(4096);
    }
};

SymbolTable& table() {
    static SymbolTable* t = new SymbolTable();  // never destroyed: cells refer to it at exit
    return *t;
}

std::string fold(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

}  // namespace

uint32_t intern(std::string_view text) {
    SymbolTable& t = table();
    auto hit = t.by_spelling.find(text);
    if (hit != t.by_spelling.end()) return hit->second;

    char* copy = static_cast<char*>(std::malloc(text.size() + 1));
    if (!copy) std::abort();
    std::memcpy(copy, text.data(), text.size());
    copy[text.size()] = 0;

    uint32_t id = static_cast<uint32_t>(t.symbols.size());
    auto folded = t.by_folded.emplace(fold(text), id);
    t.symbols.push_back(Symbol{copy, static_cast<uint32_t>(text.size())});
    t.canons.push_back(folded.first->second);
    g_symbol_canons = t.canons.data();
    t.by_spelling.emplace(std::string_view(copy, text.size()), id);
    return id;
}

const char* symbol_text(uint32_t sym) { return table().symbols[sym].text; }
std::size_t symbol_length(uint32_t sym) { return table().symbols[sym].length; }
std::size_t symbol_count() { return table().symbols.size(); }

}  // namespace vanto
