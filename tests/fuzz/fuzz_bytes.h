// The fuzz input read as a stream of choices, shared by the targets that
// build values or rules from it rather than scanning it as text.
#pragma once
#include <cstddef>
#include <cstdint>

// The fuzz bytes, read front to back; zeros once they run out.
class FuzzBytes {
public:
    FuzzBytes(const uint8_t* data, std::size_t size) : p_(data), end_(data + size) {}
    uint8_t byte() { return p_ < end_ ? *p_++ : 0; }
    uint64_t u64() {
        uint64_t v = 0;
        for (int i = 0; i < 8; i++) v = v << 8 | byte();
        return v;
    }
    int64_t i64() { return static_cast<int64_t>(u64()); }
    // 0 .. n-1
    unsigned below(unsigned n) { return n ? byte() % n : 0; }
    bool empty() const { return p_ >= end_; }

private:
    const uint8_t* p_;
    const uint8_t* end_;
};
