// Lock files: exclusive creation, takeover of stale locks, the restart of
// the count when the file changes, release of our own lock only.
#include "services/locks.h"
#include "tests/services/svcmore_support.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utime.h>

#include <fcntl.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

using svctest::file_present;
using svctest::read_file;
using svctest::write_file;
using Clock = std::chrono::steady_clock;

std::string own_lock_bytes() { return std::to_string(::getpid()) + std::string(1, '\0'); }

LockTime mtime(const std::string& p) {
    struct stat st;
    return ::stat(p.c_str(), &st) == 0 ? static_cast<LockTime>(st.st_mtime) : 0;
}

void set_mtime(const std::string& p, LockTime t) {
    struct utimbuf times{static_cast<time_t>(t), static_cast<time_t>(t)};
    ::utime(p.c_str(), &times);
}

// A lock held by a process number that is not ours.
void foreign_lock(const std::string& p) { write_file(p, std::to_string(::getpid() + 100000) + '\0'); }

class LockTest : public svctest::TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        lock_testing::set_timing(20, 1);
        lock_set_wait_callback(nullptr, nullptr);
        wait_file_set_callback(nullptr, nullptr);
        lock_ = path("zone.lck");
    }
    void TearDown() override {
        lock_testing::set_timing(0, 0);
        TempDirTest::TearDown();
    }
    std::string lock_;
};

TEST_F(LockTest, TryCreatesTheFileWithOurNumber) {
    EXPECT_EQ(lock_try(lock_.c_str()), 0);
    EXPECT_EQ(read_file(lock_), own_lock_bytes());
    EXPECT_EQ(lock_try(lock_.c_str()), 0);  // already ours
    foreign_lock(path("other.lck"));
    EXPECT_EQ(lock_try(path("other.lck").c_str()), -1);
    EXPECT_EQ(lock_try(path("no/such/dir.lck").c_str()), -2);
    EXPECT_NE(lock_verify(lock_.c_str(), static_cast<unsigned long>(::getpid())), 0);
    EXPECT_EQ(lock_verify(path("other.lck").c_str(), static_cast<unsigned long>(::getpid())), 0);
    EXPECT_EQ(lock_verify(path("missing.lck").c_str(), 1), 0);
}

TEST_F(LockTest, AcquireFreeAndOwnLocksAtOnce) {
    int status = 99;
    LockTime t = lock_acquire(lock_.c_str(), status);
    EXPECT_EQ(status, kLockTaken);
    EXPECT_EQ(t, mtime(lock_));
    EXPECT_EQ(lock_is_ours(lock_.c_str(), t), 1);
    EXPECT_EQ(lock_is_ours(lock_.c_str(), 0), 0);
    // A lock file that holds our own number counts as taken.
    LockTime again = lock_acquire(lock_.c_str(), status);
    EXPECT_EQ(status, kLockTaken);
    EXPECT_NE(again, 0);
}

TEST_F(LockTest, StaleLockIsTakenOver) {
    foreign_lock(lock_);
    set_mtime(lock_, mtime(lock_) - 100);
    int status = 99;
    LockTime t = lock_acquire(lock_.c_str(), status);
    EXPECT_EQ(status, kLockTakenStale);
    EXPECT_NE(t, 0);
    EXPECT_EQ(read_file(lock_), own_lock_bytes());
}

TEST_F(LockTest, ChangingLockRestartsTheCount) {
    // Another holder keeps rewriting its lock for a while: the waiter must
    // not take it over until the file stays unchanged.
    lock_testing::set_timing(20, 2);  // whole seconds: 300 ms gaps never reach it
    foreign_lock(lock_);
    LockTime base = mtime(lock_);
    std::atomic<bool> stopped{false};
    Clock::time_point stop_time;
    std::thread holder([&] {
        for (int i = 1; i <= 8; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            set_mtime(lock_, base + i);
        }
        stop_time = Clock::now();
        stopped = true;
    });
    int status = 99;
    lock_acquire(lock_.c_str(), status);
    bool holder_done = stopped;
    holder.join();
    EXPECT_EQ(status, kLockTakenStale);
    EXPECT_TRUE(holder_done) << "taken over while the holder was still changing it";
}

TEST_F(LockTest, WaitsForAnotherProcessToRelease) {
    int pipefd[2];
    ASSERT_EQ(::pipe(pipefd), 0);
    pid_t child = ::fork();
    if (child == 0) {
        int s = 0;
        lock_acquire(lock_.c_str(), s);
        char c = 'x';
        (void)!::write(pipefd[1], &c, 1);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        lock_release(lock_.c_str(), s);
        ::_exit(s == kLockReleased ? 0 : 1);
    }
    char c;
    ASSERT_EQ(::read(pipefd[0], &c, 1), 1);
    int status = 99;
    lock_testing::set_timing(20, 30);  // must not be taken as stale
    lock_acquire(lock_.c_str(), status);
    int child_status = 0;
    ASSERT_EQ(::waitpid(child, &child_status, 0), child);
    EXPECT_EQ(WEXITSTATUS(child_status), 0);
    EXPECT_EQ(status, kLockTaken);
    EXPECT_EQ(read_file(lock_), own_lock_bytes());
    ::close(pipefd[0]);
    ::close(pipefd[1]);
}

TEST_F(LockTest, IsOursWithinSixSeconds) {
    int status = 0;
    LockTime t = lock_acquire(lock_.c_str(), status);
    set_mtime(lock_, t + 5);
    EXPECT_EQ(lock_is_ours(lock_.c_str(), t), 1);
    set_mtime(lock_, t + 6);  // a new owner took it later
    EXPECT_EQ(lock_is_ours(lock_.c_str(), t), 0);
    std::remove(lock_.c_str());
    EXPECT_EQ(lock_is_ours(lock_.c_str(), t), 0);
}

TEST_F(LockTest, ReleaseRemovesOnlyOurOwnLock) {
    int status = 99;
    lock_release(lock_.c_str(), status);
    EXPECT_EQ(status, kLockFailed);  // no such file, directory exists
    (void)lock_acquire(lock_.c_str(), status);
    lock_release(lock_.c_str(), status);
    EXPECT_EQ(status, kLockReleased);
    EXPECT_FALSE(file_present(lock_));
    // After a stale takeover the old holder must not delete the new lock.
    foreign_lock(lock_);
    lock_release(lock_.c_str(), status);
    EXPECT_EQ(status, kLockFailed);
    EXPECT_TRUE(file_present(lock_));
}

TEST_F(LockTest, BaseNameStandsInForAMissingDirectory) {
    char cwd[4096];
    ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
    ASSERT_EQ(::chdir(dir_.c_str()), 0);
    ASSERT_EQ(lock_try("x.lck"), 0);
    LockTime t = mtime("x.lck");
    EXPECT_EQ(lock_is_ours("nodir/x.lck", t), 1);
    int status = 99;
    lock_release("nodir/x.lck", status);
    EXPECT_EQ(status, kLockReleased);
    EXPECT_FALSE(file_present(path("x.lck")));
    ASSERT_EQ(::chdir(cwd), 0);
}

TEST_F(LockTest, CallbackCanAbandonTheWait) {
    lock_testing::set_timing(20, 30);
    foreign_lock(lock_);
    struct Calls {
        int count = 0;
        int last = 99;
    } calls;
    lock_set_wait_callback(
        [](void* user, const char*, int seconds) {
            auto* c = static_cast<Calls*>(user);
            c->last = seconds;
            return ++c->count == 2 ? 1 : 0;
        },
        &calls);
    int status = 99;
    EXPECT_EQ(lock_acquire(lock_.c_str(), status), 0);
    EXPECT_EQ(status, kLockAbandoned);
    EXPECT_EQ(calls.count, 3);
    EXPECT_EQ(calls.last, -kLockAbandoned);
    EXPECT_TRUE(file_present(lock_));
}

TEST_F(LockTest, WaitFileGone) {
    EXPECT_EQ(wait_file_gone(path("none").c_str(), 5), kLockTaken);
    write_file(path("busy"), "x");
    std::thread remover([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        std::remove(path("busy").c_str());
    });
    EXPECT_EQ(wait_file_gone(path("busy").c_str(), 20), kLockTaken);
    remover.join();
    write_file(path("stuck"), "x");
    EXPECT_EQ(wait_file_gone(path("stuck").c_str(), 1), kLockTakenStale);
    EXPECT_FALSE(file_present(path("stuck")));
}

TEST_F(LockTest, DiagnosticsGoToTheConsole) {
    foreign_lock(lock_);
    EXPECT_EQ(lock_set_verbose(1), 0);
    testing::internal::CaptureStdout();
    int status = 0;
    lock_acquire(lock_.c_str(), status);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(lock_set_verbose(0), 1);
    EXPECT_NE(out.find("TIME OUT [Lock " + lock_ + "] ("), std::string::npos) << out;
}

// The real rule, with the real times: a lock left by a dead process is taken
// over after 10 to 11 seconds.
TEST_F(LockTest, RealTimeStaleRuleTakesTenSeconds) {
    lock_testing::set_timing(0, 0);
    foreign_lock(lock_);
    auto start = Clock::now();
    int status = 99;
    lock_acquire(lock_.c_str(), status);
    double waited = std::chrono::duration<double>(Clock::now() - start).count();
    EXPECT_EQ(status, kLockTakenStale);
    // The rule promises the lower bound; the upper one only catches a wait
    // that never ends, however loaded the machine.
    EXPECT_GE(waited, 9.0);
    EXPECT_LE(waited, 60.0);
}

// Many waiters racing for one stale lock: exactly one takes it over at a
// time, and each holder keeps the store to itself until it lets go.
TEST_F(LockTest, RacingWaitersTakeAStaleLockOverOneAtATime) {
    constexpr int kWaiters = 16;
    constexpr int kCycles = 3;
    constexpr int kRounds = 3;
    const std::string inside = path("inside");
    const std::string log = path("log");
    const std::string overlap = path("overlap");
    const std::string go = path("go");
    lock_testing::set_timing(5, 1);
    for (int round = 0; round < kRounds; ++round) {
        foreign_lock(lock_);
        set_mtime(lock_, mtime(lock_) - 100);
        ::unlink(go.c_str());
        std::vector<pid_t> children;
        for (int w = 0; w < kWaiters; ++w) {
            pid_t pid = ::fork();
            ASSERT_GE(pid, 0);
            if (pid == 0) {
                // Each waiter is slow, by a time of its own, between judging
                // the lock stale and removing it, so that others take the
                // lock over in between.
                lock_testing::set_takeover_delay(7 * w);
                while (!file_present(go)) ::usleep(1000);
                for (int c = 0; c < kCycles; ++c) {
                    int status = 0;
                    if (lock_acquire(lock_.c_str(), status) == 0) ::_exit(3);
                    // The critical section: nobody else may be in it.
                    int fd = ::open(inside.c_str(), O_CREAT | O_EXCL | O_WRONLY, 0644);
                    if (fd < 0) ::close(::open(overlap.c_str(), O_CREAT | O_WRONLY, 0644));
                    else ::close(fd);
                    int lf = ::open(log.c_str(), O_CREAT | O_APPEND | O_WRONLY, 0644);
                    std::string line = std::to_string(::getpid()) + "\n";
                    if (lf >= 0 && ::write(lf, line.data(), line.size()) < 0) ::_exit(4);
                    ::close(lf);
                    ::usleep(20000);
                    if (fd >= 0) ::unlink(inside.c_str());
                    lock_release(lock_.c_str(), status);
                }
                ::_exit(0);
            }
            children.push_back(pid);
        }
        write_file(go, "");
        for (pid_t pid : children) {
            int st = 0;
            ASSERT_EQ(::waitpid(pid, &st, 0), pid);
            EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << "round " << round;
        }
        EXPECT_FALSE(file_present(overlap)) << "two holders at once in round " << round;
        EXPECT_FALSE(file_present(lock_)) << "round " << round;
        EXPECT_FALSE(file_present(lock_ + ".take")) << "round " << round;
    }
    std::string lines = read_file(log);
    EXPECT_EQ(static_cast<int>(std::count(lines.begin(), lines.end(), '\n')), kWaiters * kCycles * kRounds);
}

} // namespace
