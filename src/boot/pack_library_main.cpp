// vanto-packlib: the build's packer of library scripts.
//
//   vanto-packlib SCRIPT.vt OUTPUT.cpp SYMBOL
//
// Loads the script as start-up would and writes a C++ source holding the
// loaded block in packed form (text/packed_block.h), so the interpreter
// rebuilds it at start-up instead of scanning the text.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "boot/library.h"
#include "core/alloc.h"
#include "core/error.h"
#include "core/services.h"
#include "text/packed_block.h"

namespace vanto {
// The packer is built from the interpreter's objects but carries no library
// scripts of its own: it makes them.
const LibraryText LIBRARY_TEXTS[] = {{"", nullptr, 0}};
const int LIBRARY_TEXT_COUNT = 0;
}  // namespace vanto

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: vanto-packlib SCRIPT.vt OUTPUT.cpp SYMBOL\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "vanto-packlib: cannot read %s\n", argv[1]);
        return 1;
    }
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    vanto::mem_init();
    std::string packed;
    try {
        packed = vanto::pack_block(vanto::load_text(text.c_str()));
    } catch (...) {
        std::fprintf(stderr, "vanto-packlib: %s does not load into a block that can be packed\n", argv[1]);
        return 1;
    }

    std::ostringstream out;
    out << "// Generated from " << argv[1] << " at build time; do not edit.\n"
        << "#include <cstddef>\nnamespace vanto {\nextern const unsigned char " << argv[3] << "[] = {";
    for (std::size_t i = 0; i < packed.size(); i++)
        out << (i % 20 ? "" : "\n") << static_cast<unsigned>(static_cast<unsigned char>(packed[i])) << ',';
    out << "\n};\nextern const std::size_t " << argv[3] << "_size = " << packed.size() << ";\n}  // namespace vanto\n";
    std::ofstream file(argv[2], std::ios::binary);
    file << out.str();
    if (!file) {
        std::fprintf(stderr, "vanto-packlib: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
