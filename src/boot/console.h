// The interactive console and the command line.
#pragma once

namespace vanto {

// What the arguments ask for.  They are examined from the first: a script
// name, `-s file`, `--do text`, `-v` or `-h` decides; other options are
// skipped.
struct CommandLine {
    enum Action { CONSOLE, NOTHING, SCRIPT, DO, VERSION, HELP };
    Action action = NOTHING;
    const char* text = nullptr;  // the script's path or the --do text
    int rest = 0;                // first argument after the script's name
};
CommandLine parse_command_line(int argc, char** argv);

// Whether start-up prints its banner: not for a script whose first line
// starts with "#!", which is run as a program and may sit in a pipeline.
bool wants_banner(const CommandLine& line);

// Carry out the command line (the banner is already printed) or run the
// console; returns the process exit status: 1 when an error no catcher
// took ended a script or a --do text, else 0.
int run_command_line(const CommandLine& line, int argc, char** argv);

// Read, evaluate and print until the end of standard input.
int run_console();

}  // namespace vanto
