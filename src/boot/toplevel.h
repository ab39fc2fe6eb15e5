// Top-level evaluation: the catch point of console lines, `--do` texts and
// script files.  An error nothing else caught prints the "** Script error"
// line there and evaluation of that text stops.
#pragma once
#include "core/value.h"

namespace vanto {

// Evaluates a loaded block; returns false when an error ended it (the error
// line has been printed).  `result` receives the value of the block.
bool top_level_do(const Value& block, Value* result);

}  // namespace vanto
