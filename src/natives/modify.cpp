#include "boot/natives.h"

namespace vanto {

void register_modify_natives() {}

}  // namespace vanto
