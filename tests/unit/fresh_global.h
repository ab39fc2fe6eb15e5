// A test fixture whose tests each run against a fresh, empty global context,
// so that words one test defines cannot satisfy another's lookup.  The saved
// contexts live in statics: the collector does not scan gtest's fixture
// objects.
#pragma once
#include <gtest/gtest.h>

#include "core/context.h"

namespace vanto {

class FreshGlobal : public ::testing::Test {
protected:
    void SetUp() override {
        saved_global() = g_global;
        saved_current() = g_current;
        g_global = context_new(nullptr, 1024);
        g_current = g_global;
    }
    void TearDown() override {
        g_global = saved_global();
        g_current = saved_current();
    }

private:
    static Context*& saved_global() {
        static Context* c = nullptr;
        return c;
    }
    static Context*& saved_current() {
        static Context* c = nullptr;
        return c;
    }
};

}  // namespace vanto
