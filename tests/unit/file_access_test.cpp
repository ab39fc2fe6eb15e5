// File reading and sizes where a transcript cannot set the scene: files past
// 2 GB (sparse, so nothing is written), devices without an end, and
// directories opened as files.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "core/native_registry.h"
#include "core/native.h"
#include "io/file_access.h"

using namespace vanto;

namespace {

class LargeFile : public ::testing::Test {
protected:
    void SetUp() override {
        char name[] = "/tmp/vanto-file-access-XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        dir = name;
    }
    void TearDown() override {
        unlink((dir + "/big").c_str());
        rmdir(dir.c_str());
    }
    std::string dir;
};

Value call(const char* native, const Value& arg) {
    register_file_natives();
    NativeHandler handler = native_handler(native_row_index(native));
    EXPECT_NE(handler, nullptr) << native;
    Value result = make_none();
    Value args[1] = {arg};
    if (handler) handler(&result, args, 1);
    return result;
}

}  // namespace

TEST_F(LargeFile, SizeBeyondFourGigabytesIsExact) {
    // 5 GB + 3: a 32-bit size would wrap or turn negative.
    const int64_t size = (int64_t{5} << 30) + 3;
    std::string path = dir + "/big";
    int fd = open(path.c_str(), O_CREAT | O_WRONLY, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, size), 0);
    close(fd);

    Value v = call("size?", make_file(path.c_str()));
    ASSERT_EQ(v.type, T_INTEGER);
    EXPECT_EQ(v.integer, size);

    // More than a series can hold: no result, and no attempt to allocate it.
    EXPECT_EQ(read_file(path, -1, SER_TEXT), nullptr);
    // A part of it is fine.
    Series* head = read_file(path, 4, SER_BYTES);
    ASSERT_NE(head, nullptr);
    EXPECT_EQ(head->tail, 4);
}

TEST(FileAccess, DevicesAndDirectories) {
    // A device without an end is read as far as it reports a size.
    Series* zero = read_file("/dev/zero", -1, SER_BYTES);
    ASSERT_NE(zero, nullptr);
    EXPECT_EQ(zero->tail, 0);
    // A directory opened like a file is not readable.
    EXPECT_EQ(read_file("/tmp", -1, SER_TEXT), nullptr);
    EXPECT_EQ(read_file("", -1, SER_TEXT), nullptr);
    EXPECT_EQ(read_file("/nonexistent-vanto/x", 10, SER_TEXT), nullptr);
}
