# Turns a library script into a C++ source holding its text as bytes:
#   cmake -DINPUT=file.vt -DOUTPUT=file.cpp -DSYMBOL=name -P embed.cmake
file(READ ${INPUT} HEX HEX)
string(LENGTH "${HEX}" HEX_LENGTH)
math(EXPR SIZE "${HEX_LENGTH} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," BYTES "${HEX}")
string(REGEX REPLACE "(0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,)" "\\1\n" BYTES "${BYTES}")
file(WRITE ${OUTPUT}
"// Generated from ${INPUT} at build time; do not edit.\n"
"#include <cstddef>\n"
"namespace vanto {\n"
"extern const unsigned char ${SYMBOL}[] = {\n${BYTES}0x00};\n"
"extern const std::size_t ${SYMBOL}_size = ${SIZE};\n"
"}  // namespace vanto\n")
