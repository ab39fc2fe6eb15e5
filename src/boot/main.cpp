// vanto-view: start the interpreter, print the banner, hand over to the
// command line or the console.
#include <cstdio>

#include "boot/console.h"
#include "boot/startup.h"
#include "boot/version.h"

int main(int argc, char** argv) {
    vanto::startup();
    std::printf("VANTO 2 clone -- %s (%s)\n", vanto::VERSION_TEXT, vanto::BUILD_TAG);
    int status = vanto::run_command_line(argc, argv);
    std::fflush(stdout);
    return status;
}
