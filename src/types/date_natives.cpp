#include "boot/natives.h"

namespace vanto {

void register_date_natives() {}

}  // namespace vanto
