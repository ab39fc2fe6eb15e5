#include "text/scan.h"
namespace vanto {
void skip_space(const char*& c) { while (*c == ' ' || *c == '\t' || *c == '\n' || *c == '\r') c++; }
Value scan_value(const char*& c) { skip_space(c); if (!*c) return make_unset(); c++; return make_word(T_WORD, "x"); }
Value scan_file(const char*& c) { return make_file(""); }
}
