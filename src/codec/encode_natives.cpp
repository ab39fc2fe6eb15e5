#include "boot/natives.h"

namespace vanto {

void register_codec_natives() {}

}  // namespace vanto
