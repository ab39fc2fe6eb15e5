// The evaluator's fast paths -- plans of blocks run often, the kernels
// compiled from them, forwarding bodies and the word lookup caches -- can be
// compiled out, leaving a plain walk of every block with every word looked
// up afresh.  That reference build is what the differential test
// (tests/difftest/) runs random programs through beside the normal one:
// the two must print exactly the same.
#pragma once

namespace vanto {

#ifdef VANTO_PLAIN_EVAL
inline constexpr bool FAST_PATHS = false;
#else
inline constexpr bool FAST_PATHS = true;
#endif

}  // namespace vanto
