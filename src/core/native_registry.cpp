// Attaching handlers to the rows of the native table.
#include <cstring>
#include <string_view>
#include <unordered_map>

#include "core/native.h"

namespace vanto {

namespace {

struct Registry {
    std::unordered_map<std::string_view, int> first_row;  // exact name -> first row
    NativeHandler handlers[512] = {};

    Registry() {
        for (int i = NATIVE_ROW_COUNT - 1; i >= 0; i--) first_row[NATIVE_ROWS[i].name] = i;
    }
};

Registry& registry() {
    static Registry* r = new Registry();
    return *r;
}

}  // namespace

int native_row_index(const char* name) {
    auto& rows = registry().first_row;
    auto hit = rows.find(name);
    return hit == rows.end() ? -1 : hit->second;
}

NativeHandler native_handler(int row) {
    return row >= 0 && row < NATIVE_ROW_COUNT ? registry().handlers[row] : nullptr;
}

void register_natives(const NativeBinding* table, std::size_t n) {
    Registry& r = registry();
    for (std::size_t i = 0; i < n; i++)
        for (int row = 0; row < NATIVE_ROW_COUNT; row++)
            if (std::strcmp(NATIVE_ROWS[row].name, table[i].name) == 0) r.handlers[row] = table[i].handler;
}

}  // namespace vanto
