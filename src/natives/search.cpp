#include "boot/natives.h"

namespace vanto {

void register_search_natives() {}

}  // namespace vanto
