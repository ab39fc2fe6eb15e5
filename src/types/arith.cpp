#include "boot/natives.h"

namespace vanto {

void register_arith_natives() {}

}  // namespace vanto
