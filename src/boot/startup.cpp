#include "boot/startup.h"

#include "core/alloc.h"
#include "core/context.h"

namespace vanto {

void startup() {
    mem_init();
    g_global = context_new(nullptr, 1024);
    g_current = g_global;
}

}  // namespace vanto
