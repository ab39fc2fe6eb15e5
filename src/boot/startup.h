// Start-up: turns an empty process into a running interpreter.
#pragma once

namespace vanto {

// Creates the collector and the global context, registers the natives,
// operators, datatype words, constants and charsets, and builds the first
// system object.
void startup();

// Evaluates the library scripts built into the executable and completes the
// system object.  An error here raises: nothing is installed to catch it.
void load_library();

}  // namespace vanto
