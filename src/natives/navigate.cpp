#include "boot/natives.h"

namespace vanto {

void register_navigate_natives() {}

}  // namespace vanto
