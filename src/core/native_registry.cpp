// Attaching handlers to the rows of the native table.
#include <cstdint>
#include <cstring>
#include <string_view>

#include "core/native.h"

namespace vanto {

namespace {

// Every start-up looks up each row's name several times (registering the
// handlers, making the records), so the index is a small open-addressed
// table of row numbers, built in one pass without allocating.
constexpr int MAX_ROWS = 512;
constexpr uint32_t INDEX_SLOTS = 1024;  // a power of two, at least twice MAX_ROWS

struct Registry {
    int16_t first_row[INDEX_SLOTS];  // -1: empty; else the first row of a name
    int16_t next_same[MAX_ROWS];     // the next row of the same name, or -1
    NativeHandler handlers[MAX_ROWS] = {};

    Registry() {
        static_assert(MAX_ROWS <= INT16_MAX, "rows are stored as int16_t");
        std::memset(first_row, 0xff, sizeof first_row);
        std::memset(next_same, 0xff, sizeof next_same);
        int16_t last_same[MAX_ROWS];
        for (int row = 0; row < NATIVE_ROW_COUNT && row < MAX_ROWS; row++) {
            uint32_t slot = find_slot(NATIVE_ROWS[row].name);
            if (first_row[slot] < 0) {
                first_row[slot] = static_cast<int16_t>(row);
            } else {
                next_same[last_same[first_row[slot]]] = static_cast<int16_t>(row);
            }
            last_same[first_row[slot]] = static_cast<int16_t>(row);
        }
    }

    static uint32_t hash(std::string_view name) {
        uint32_t h = 2166136261u;
        for (unsigned char c : name) h = (h ^ c) * 16777619u;
        return h;
    }

    // The slot holding name's first row, or the empty slot where it goes.
    uint32_t find_slot(std::string_view name) const {
        for (uint32_t i = hash(name) & (INDEX_SLOTS - 1);; i = (i + 1) & (INDEX_SLOTS - 1)) {
            int16_t row = first_row[i];
            if (row < 0 || NATIVE_ROWS[row].name == name) return i;
        }
    }

    int row_of(const char* name) const { return first_row[find_slot(name)]; }
};

static_assert(INDEX_SLOTS >= 2 * MAX_ROWS, "the index stays at most half full");

Registry& registry() {
    static Registry* r = new Registry();
    return *r;
}

}  // namespace

int native_row_index(const char* name) { return registry().row_of(name); }

NativeHandler native_handler(int row) {
    return row >= 0 && row < NATIVE_ROW_COUNT && row < MAX_ROWS ? registry().handlers[row] : nullptr;
}

void register_natives(const NativeBinding* table, std::size_t n) {
    Registry& r = registry();
    for (std::size_t i = 0; i < n; i++)
        for (int row = r.row_of(table[i].name); row >= 0; row = r.next_same[row]) r.handlers[row] = table[i].handler;
}

}  // namespace vanto
