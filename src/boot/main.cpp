// vanto-view: start the interpreter, print the banner (not for a "#!"
// script), hand over to the command line or the console.
#include <cstdio>
#include <exception>
#include <new>

#include "boot/console.h"
#include "boot/startup.h"
#include "boot/version.h"
#include "core/error.h"

int main(int argc, char** argv) {
    try {
        vanto::startup();
        vanto::load_library();
    } catch (const vanto::ScriptError& e) {
        // An error in the built-in library has no catcher: it ends the process.
        vanto::report_script_error(e);
        return 1;
    } catch (const std::bad_alloc&) {
        vanto::report_script_error(vanto::ScriptError{"no-memory", "", "", ""});
        return 1;
    } catch (const std::exception& e) {
        vanto::report_script_error(vanto::ScriptError{"internal-error", e.what(), "", ""});
        return 1;
    }
    vanto::CommandLine line = vanto::parse_command_line(argc, argv);
    if (vanto::wants_banner(line))
        std::printf("VANTO 2 clone -- %s (%s)\n", vanto::VERSION_TEXT, vanto::BUILD_TAG);
    int status = vanto::run_command_line(line, argc, argv);
    std::fflush(stdout);
    return status;
}
