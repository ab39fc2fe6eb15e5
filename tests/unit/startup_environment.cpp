// Starts the interpreter once for the whole unit-test binary: contexts,
// natives and the library are there for every test that needs them.
#include <gtest/gtest.h>

#include "boot/startup.h"
#include "core/context.h"

namespace {

class StartupEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        if (!vanto::g_global) vanto::startup();
    }
};

const auto* const g_startup_env = ::testing::AddGlobalTestEnvironment(new StartupEnvironment);

}  // namespace
