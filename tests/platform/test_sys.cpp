/*
 * Exercises the sys wrappers against the real file system, environment, clock and processes. The
 * fixture gives each test a fresh directory, and the tests build their paths below it with at().
 * Two error conventions are pinned down: calls such as make_directory return 0 or an error
 * constant, while calls that open a descriptor return the descriptor or the negated constant. The
 * last test forks a child to check that a file lock holds between processes.
 */
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "platform/sys.h"

namespace fs = std::filesystem;

namespace {

class SysServices : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/kmr_sys_XXXXXX";
        // A fatal failure in SetUp makes the framework skip the test body, so no test runs without
        // its directory.
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    std::string at(const std::string& rel) const { return dir_ + "/" + rel; }
    std::string dir_;
};

TEST_F(SysServices, AttributesSizesAndTimes) {
    // The temporary stream is destroyed at the end of the statement, which closes the file, so its
    // five bytes are written before the size is asked for.
    std::ofstream(at("f")) << "hello";
    EXPECT_TRUE(sys::exists(at("f").c_str()));
    EXPECT_TRUE(sys::is_regular_file(at("f").c_str()));
    EXPECT_FALSE(sys::is_directory(at("f").c_str()));
    EXPECT_TRUE(sys::is_directory(dir_.c_str()));
    EXPECT_FALSE(sys::exists(at("none").c_str()));
    EXPECT_FALSE(sys::exists(nullptr));

    std::int64_t size = -1, mtime = -1;
    ASSERT_TRUE(sys::file_size(at("f").c_str(), size));
    EXPECT_EQ(size, 5);
    ASSERT_TRUE(sys::modification_time(at("f").c_str(), mtime));
    EXPECT_LE(std::abs(mtime - sys::now_seconds()), 5);
    EXPECT_FALSE(sys::file_size(at("none").c_str(), size));
    EXPECT_EQ(size, 5);   // left unchanged
}

TEST_F(SysServices, DirectoriesFilesAndSearch) {
    EXPECT_EQ(sys::make_directory(at("d").c_str()), 0);
    EXPECT_EQ(sys::make_directory(at("d").c_str()), sys::kErrExists);
    // The parent x does not exist: missing levels are reported, not created.
    EXPECT_EQ(sys::make_directory(at("x/y").c_str()), sys::kErrNoEntry);
    std::ofstream(at("d/a")) << "1";
    EXPECT_EQ(sys::rename_file(at("d/a").c_str(), at("d/b").c_str()), 0);

    sys::DirectorySearch search(at("d").c_str());
    ASSERT_TRUE(search.ok());
    // A set, because the order in which a directory lists its entries is not fixed.
    std::set<std::string> names;
    std::string name;
    while (search.next(name)) names.insert(name);
    EXPECT_EQ(names, (std::set<std::string>{".", "..", "b"}));

    sys::DirectorySearch missing(at("none").c_str());
    EXPECT_FALSE(missing.ok());
    // A search that failed to open yields no names, so a loop over next() simply ends.
    EXPECT_FALSE(missing.next(name));

    EXPECT_EQ(sys::remove_file(at("d/b").c_str()), 0);
    EXPECT_EQ(sys::remove_file(at("d/b").c_str()), sys::kErrNoEntry);
    EXPECT_EQ(sys::remove_directory(at("d").c_str()), 0);

    std::string cwd;
    ASSERT_TRUE(sys::current_directory(cwd));
    EXPECT_EQ(cwd, fs::current_path().string());
}

TEST_F(SysServices, EnvironmentAndClock) {
    ASSERT_EQ(sys::set_env("KMR_SYS_TEST", "v1"), 0);
    EXPECT_STREQ(sys::get_env("KMR_SYS_TEST"), "v1");
    ASSERT_EQ(sys::set_env("KMR_SYS_TEST", "v2"), 0);
    EXPECT_STREQ(sys::get_env("KMR_SYS_TEST"), "v2");
    ASSERT_EQ(sys::unset_env("KMR_SYS_TEST"), 0);
    // A removed variable reads as null, not as an empty text.
    EXPECT_EQ(sys::get_env("KMR_SYS_TEST"), nullptr);

    sys::LocalTime t{};
    ASSERT_TRUE(sys::local_time(t));
    EXPECT_GE(t.year, 2000);
    EXPECT_GE(t.month, 1);
    EXPECT_LE(t.month, 12);
    EXPECT_GE(t.day, 1);
    EXPECT_LE(t.hour, 23);

    EXPECT_EQ(sys::process_id(), static_cast<int>(getpid()));
    const auto start = std::chrono::steady_clock::now();
    sys::sleep_ms(20);
    sys::sleep_ms(-5);
    // Only the lower bound is checked, so a slow machine cannot fail the test. The negative wait
    // merely has to return.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(20));
}

TEST_F(SysServices, ExclusiveCreateAndDescriptors) {
    const std::string f = at("lock");
    const int fd = sys::create_exclusive(f.c_str());
    ASSERT_GE(fd, 0);
    EXPECT_EQ(sys::create_exclusive(f.c_str()), -sys::kErrExists);
    // The explicit zero byte counts towards the length, so the text read back below is already
    // terminated in the file.
    EXPECT_EQ(sys::write_fd(fd, "1234\0", 5), 5);
    EXPECT_EQ(sys::close_fd(fd), 0);

    const int r = sys::open_read(f.c_str());
    ASSERT_GE(r, 0);
    char buffer[20] = {};
    EXPECT_EQ(sys::read_fd(r, buffer, sizeof buffer), 5);
    EXPECT_STREQ(buffer, "1234");
    EXPECT_EQ(sys::close_fd(r), 0);
    EXPECT_EQ(sys::open_read(at("none").c_str()), -sys::kErrNoEntry);

    const int rw = sys::open_read_write(at("counter").c_str(), true);
    ASSERT_GE(rw, 0);
    EXPECT_EQ(sys::write_fd(rw, "abcdef", 6), 6);
    EXPECT_EQ(sys::truncate_fd(rw, 3), 0);
    // Six bytes were written and cut to "abc". Reading from offset 1 then finds two bytes, "bc",
    // although twenty are asked for.
    EXPECT_EQ(sys::seek_fd(rw, 1), 0);
    EXPECT_EQ(sys::read_fd(rw, buffer, sizeof buffer), 2);
    EXPECT_EQ(std::string(buffer, 2), "bc");
    EXPECT_EQ(sys::close_fd(rw), 0);
    // Without the create flag a missing file is an error, unlike the call with true above.
    EXPECT_EQ(sys::open_read_write(at("absent").c_str(), false), -sys::kErrNoEntry);
}

TEST_F(SysServices, WholeFileLockExcludesAnotherProcess) {
    const std::string f = at("counter");
    const int fd = sys::open_read_write(f.c_str(), true);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(sys::lock_fd(fd), 0);

    // A child tells through a pipe that it is about to lock, and again once
    // it holds the lock; it must still be waiting when the parent writes,
    // and get in only after the parent has written and unlocked.
    int tell[2];
    ASSERT_EQ(pipe(tell), 0);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        close(tell[0]);
        // The child opens the file anew, because a lock tied to the open file description, as with
        // flock, would be shared through the inherited fd.
        const int c = sys::open_read_write(f.c_str(), false);
        if (c < 0 || write(tell[1], "a", 1) != 1) _exit(3);
        if (sys::lock_fd(c) != 0) _exit(2);
        if (write(tell[1], "l", 1) != 1) _exit(3);
        std::int64_t size = 0;
        sys::file_size(f.c_str(), size);
        // Size 6 is the length of "parent", so status 0 proves that the lock came after the
        // parent's write.
        _exit(size == 6 ? 0 : 1);
    }
    // With the parent's write end closed, a child that dies early makes read return 0 instead of
    // blocking forever.
    close(tell[1]);
    char said = 0;
    ASSERT_EQ(read(tell[0], &said, 1), 1);
    EXPECT_EQ(said, 'a');
    pollfd waiting{tell[0], POLLIN, 0};
    // The child has already announced its attempt, so 300 ms of silence means it is held up in
    // lock_fd.
    EXPECT_EQ(poll(&waiting, 1, 300), 0) << "the child got the lock the parent holds";
    EXPECT_EQ(sys::write_fd(fd, "parent", 6), 6);
    EXPECT_EQ(sys::unlock_fd(fd), 0);
    EXPECT_EQ(poll(&waiting, 1, 20000), 1);
    // poll also returns 1 when the pipe is hung up, so only the byte read here shows that the
    // child got the lock.
    EXPECT_EQ(read(tell[0], &said, 1), 1);
    EXPECT_EQ(said, 'l');
    close(tell[0]);
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    pid_t done = 0;
    while ((done = waitpid(pid, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline)
        sys::sleep_ms(5);
    if (done != pid) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        FAIL() << "child did not end";
    }
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(sys::close_fd(fd), 0);
}

} // namespace
