// Closing with deletion: a file the system will not remove is handed back
// as kErrDelete through a checked close; and the seam that refuses opens.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <unistd.h>

#include "platform/recio.h"
#include "recio_support.h"

namespace {

using namespace recio_test;

constexpr int kUnit = 41;
// A file any process may open for writing but never remove.
constexpr const char* kUndeletable = "/proc/self/comm";

class RecioDelete : public TempDir {
protected:
    void TearDown() override {
        rt::testing::reset_open_failures();
        (void)rt::close(kUnit);
        TempDir::TearDown();
    }
};

TEST_F(RecioDelete, AFileThatStaysIsAnErrorOfACheckedCloseOnly) {
    int fd = ::open(kUndeletable, O_RDWR);
    if (fd < 0) GTEST_SKIP() << kUndeletable << " cannot be opened for writing here";
    ::close(fd);
    ASSERT_EQ(rt::open(kUnit, kUndeletable), rt::kOk);
    EXPECT_EQ(rt::close(rt::checked(kUnit), true), rt::kErrDelete);
    EXPECT_FALSE(rt::is_connected(kUnit));
    ASSERT_EQ(rt::open(kUnit, kUndeletable), rt::kOk);
    EXPECT_EQ(rt::close(kUnit, true), rt::kOk);        // unchecked: the program goes on
    // A file already gone is deleted as asked.
    std::string f = at("gone.txt");
    ASSERT_EQ(rt::open(kUnit, f), rt::kOk);
    std::filesystem::remove(f);
    EXPECT_EQ(rt::close(rt::checked(kUnit), true), rt::kOk);
    ASSERT_EQ(rt::open(kUnit, f), rt::kOk);
    EXPECT_EQ(rt::close(rt::checked(kUnit), true), rt::kOk);
    EXPECT_FALSE(std::filesystem::exists(f));
}

TEST_F(RecioDelete, TheOpenSeamLetsTheFirstOpensThrough) {
    rt::testing::fail_opens_after(1);
    ASSERT_EQ(rt::open(rt::checked(kUnit), at("a.txt")), rt::kOk);
    ASSERT_EQ(rt::close(kUnit), rt::kOk);
    EXPECT_EQ(rt::open(rt::checked(kUnit), at("b.txt")), rt::kErrOpen);
    EXPECT_FALSE(rt::is_connected(kUnit));
    EXPECT_FALSE(std::filesystem::exists(at("b.txt")));
    rt::testing::reset_open_failures();
    EXPECT_EQ(rt::open(rt::checked(kUnit), at("b.txt")), rt::kOk);
}

} // namespace
