// Attaching handlers to the rows of the native table.
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/native.h"

namespace vanto {

namespace {

struct Registry {
    // Exact name -> its rows in table order (a name may head several rows).
    std::unordered_map<std::string_view, std::vector<int>> rows;
    NativeHandler handlers[512] = {};

    Registry() {
        for (int i = 0; i < NATIVE_ROW_COUNT; i++) rows[NATIVE_ROWS[i].name].push_back(i);
    }
};

Registry& registry() {
    static Registry* r = new Registry();
    return *r;
}

}  // namespace

int native_row_index(const char* name) {
    auto& rows = registry().rows;
    auto hit = rows.find(name);
    return hit == rows.end() ? -1 : hit->second.front();
}

NativeHandler native_handler(int row) {
    return row >= 0 && row < NATIVE_ROW_COUNT ? registry().handlers[row] : nullptr;
}

void register_natives(const NativeBinding* table, std::size_t n) {
    Registry& r = registry();
    for (std::size_t i = 0; i < n; i++) {
        auto hit = r.rows.find(table[i].name);
        if (hit == r.rows.end()) continue;
        for (int row : hit->second) r.handlers[row] = table[i].handler;
    }
}

}  // namespace vanto
