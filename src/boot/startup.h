// Start-up: turns an empty process into a running interpreter.
#pragma once

namespace vanto {

// Creates the collector, the global context and everything defined before
// the command line is looked at.
void startup();

}  // namespace vanto
