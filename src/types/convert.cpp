#include "boot/natives.h"

namespace vanto {

void register_convert_natives() {}

}  // namespace vanto
