// The interactive console and the command line.
#pragma once

namespace vanto {

// Work through the arguments (the banner is already printed) or run the
// console; returns the process exit status.
int run_command_line(int argc, char** argv);

// Read, evaluate and print until the end of standard input.
int run_console();

}  // namespace vanto
