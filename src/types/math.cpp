#include "boot/natives.h"

namespace vanto {

void register_math_natives() {}

}  // namespace vanto
