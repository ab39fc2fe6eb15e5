#include "boot/natives.h"

namespace vanto {

void register_compare_natives() {}

}  // namespace vanto
