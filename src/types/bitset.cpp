#include "boot/natives.h"

namespace vanto {

void register_bitset_natives() {}

}  // namespace vanto
