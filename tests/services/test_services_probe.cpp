// Whatever ends a program, and the console output of the services, checked
// on a real process: exact standard output, standard error and exit status.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "tests/support/temp_dir.h"

namespace {

// Starts the services_probe program once per named case and compares what it wrote and how it
// ended, because these cases terminate the process they run in. The fixture provides a temporary
// directory; probe() forks, redirects standard output and error to files there, waits with a time
// limit and returns a ProbeRun. The larger tests walk a table of case names and expected texts,
// and the others run a single case each.
constexpr int kProbeTimeoutSeconds = 30;   // bound on one probe run

// After a timeout the three texts stay empty as well, since the files are read only once the child
// has ended by itself.
struct ProbeRun {
    int status = -1000;   // exit status, or -1000 when it did not exit
    std::string out;       // CR LF read as LF
    std::string raw_out;   // exactly as written
    std::string err;
};

// Console records may end with CR LF; compare them as LF.
std::string lf_only(std::string text) {
    // A CR is dropped only when an LF follows, so "a\r\n" becomes "a\n" while a lone CR, or one at
    // the very end, is kept.
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) out += text[i];
    return out;
}

class ServicesProbe : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/kmr_svcprobe_XXXXXX";
        // mkdtemp replaces the X characters in place, which is why the pattern is a writable array
        // and not a pointer to a literal.
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }
    void TearDown() override {
        // rmdir removes only an empty directory, so both output files have to go first.
        std::remove((dir_ + "/out").c_str());
        std::remove((dir_ + "/err").c_str());
        rmdir(dir_.c_str());
    }

    ProbeRun probe(const std::string& which) {
        const std::string program = std::string(KMR_BUILD_DIR) + "/tests/services/services_probe";
        const std::string out = dir_ + "/out", err = dir_ + "/err";
        ProbeRun r;
        const pid_t pid = fork();
        if (pid == 0) {
            // The child leaves through _exit so that it does not run the exit handlers or flush
            // the buffers copied from the test process. Codes 97, 96 and 95 tell a failed chdir,
            // open or execve apart in the reported status.
            if (chdir(dir_.c_str()) != 0) _exit(97);
            const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            const int in = open("/dev/null", O_RDONLY);
            if (o < 0 || e < 0 || in < 0) _exit(96);
            dup2(in, 0);
            dup2(o, 1);
            dup2(e, 2);
            char* const argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>(which.c_str()), nullptr};
            // execve passes exactly these two variables, so settings in the tester's shell cannot
            // change the probe's output.
            char* const envp[] = {const_cast<char*>("PATH=/usr/bin:/bin"), const_cast<char*>("LC_ALL=C"), nullptr};
            execve(program.c_str(), argv, envp);
            _exit(95);
        }
        EXPECT_GT(pid, 0);
        int wstatus = 0;
        // steady_clock is not affected by changes of the system time, which could otherwise
        // shorten or stretch the limit.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kProbeTimeoutSeconds);
        for (;;) {
            // With WNOHANG the call returns 0 while the child is running, which lets the loop look
            // at the deadline between short sleeps.
            const pid_t done = waitpid(pid, &wstatus, WNOHANG);
            if (done == pid) break;
            if (std::chrono::steady_clock::now() > deadline) {
                kill(pid, SIGKILL);
                // The killed child still has to be waited for, or it would remain as a zombie;
                // this wait may block because SIGKILL cannot be ignored.
                waitpid(pid, &wstatus, 0);
                ADD_FAILURE() << "probe " << which << " did not end";
                return r;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        // A child ended by a signal keeps -1000, so a crash satisfies neither the tests expecting
        // 0 nor those expecting 255.
        if (WIFEXITED(wstatus)) r.status = WEXITSTATUS(wstatus);
        r.raw_out = kmrtest::read_file(out);
        r.out = lf_only(r.raw_out);
        r.err = kmrtest::read_file(err);
        return r;
    }

    std::string dir_;
};

const char kStopLine[] = "Stop - Program terminated.\n";

// The expected text is a std::string because the "fatal_long" entry is put together at run time.
struct FatalCase {
    const char* probe;
    std::string out;
};

TEST_F(ServicesProbe, FatalErrorPrintsFilledMessageAndStops) {
    const FatalCase cases[] = {
        {"fatal_two", " Fatal error in TABLE_ADD : \n Table full: 7 of 10\n Program terminated.\n"},
        // A blank routine name prints no first line; -12 takes three characters.
        {"fatal_blank", " Value -12 too big\n Program terminated.\n"},
        // Only as many "%" as values are filled; the rest stays.
        {"fatal_few_values", " Fatal error in OPENRUN : \n Unit 12 : cannot open run%1.dat\n Program terminated.\n"},
        {"fatal_no_values", " Fatal error in OPENRUN : \n Cannot open 50%.dat\n Program terminated.\n"},
        // Nine characters at most, as the edit descriptor i9 shows them.
        {"fatal_wide", " Fatal error in SUM : \n Total *********, count 123456789\n Program terminated.\n"},
        // The work text holds 200 characters: "(" and 199 of the message.
        {"fatal_long", " Fatal error in LONG : \n " + std::string(199, 'x') + "\n Program terminated.\n"},
        {"table_index", " Fatal error in ADDPT : \n Table POINTS overflow, index=101 > max=100\n Program terminated.\n"},
    };
    for (const FatalCase& c : cases) {
        SCOPED_TRACE(c.probe);
        const ProbeRun r = probe(c.probe);
        // A fatal error reported this way ends with status 0 and prints on standard output;
        // standard error holds just the end handler's line. Scripts cannot recognise it by the
        // exit status.
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, c.out + kStopLine);
        EXPECT_EQ(r.err, "end handler\n");
    }
}

struct SinkCase {
    const char* probe;
    const char* err;   // before the end handler's line
};

TEST_F(ServicesProbe, MisuseEndsThroughTheFatalSinkWithStatus255) {
    const SinkCase cases[] = {
        {"fatal_sink", "Something broke\n"},
        {"double_free", "Trying to free previously freed memory\n"},
        {"foreign_free", "Trying to free not allocated or corrupted memory\n"},
        {"realloc_permanent", "Trying to realloc (tmp) permanently allocated memory\n"},
        {"realloc_freed", "Trying to realloc previously freed memory\n"},
        {"reallocp_temporary", "Trying to reallocp temporary allocated memory#2\n"},
        {"reallocp_freed", "Trying to reallocp previously freed memory #0\n"},
        {"reallocp_foreign", "Trying to reallocp not allocated or corrupted memory #0\n"},
    };
    for (const SinkCase& c : cases) {
        SCOPED_TRACE(c.probe);
        const ProbeRun r = probe(c.probe);
        // 255 is what the parent sees of exit status -1, as only the low eight bits are passed on.
        // Standard output stays empty, and the end handler still runs after the message.
        EXPECT_EQ(r.status, 255);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, std::string(c.err) + "end handler\n");
    }
}

TEST_F(ServicesProbe, VerboseFatalSinkWritesToStandardOutput) {
    // Compared with the plain "fatal_sink" case, only the stream of the message changes; the
    // status and the end handler's line are the same.
    const ProbeRun r = probe("fatal_sink_verbose");
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.out, "Something broke\n");
    EXPECT_EQ(r.err, "end handler\n");
}

TEST_F(ServicesProbe, SinksFollowTheQuietAndVerboseSwitches) {
    const ProbeRun r = probe("sinks");
    EXPECT_EQ(r.status, 0);
    // The streams go to separate files, so the order of lines is checked within each stream but
    // not between them.
    EXPECT_EQ(r.err, "plain error\nend handler\n");
    EXPECT_EQ(r.out, "verbose error\nverbose trace\n");
}

TEST_F(ServicesProbe, ProgressBarDrawsRulerAndStarsOnOneLine) {
    const ProbeRun r = probe("progress");
    EXPECT_EQ(r.status, 0);
    std::string expected = "\r 10-20-30-40-50-60-70-80-90-100%\n\n";
    // Ten steps add three stars each, up to 30 for the full bar. The leading CR redraws over the
    // previous stars.
    for (int stars = 3; stars <= 30; stars += 3) expected += "\r " + std::string(stars, '*') + "\r";
    expected += "\n\n";
    // The raw text is needed: the last bar ends in CR and is followed by LF, a pair that lf_only()
    // would shorten.
    EXPECT_EQ(r.raw_out, expected);
}

TEST_F(ServicesProbe, ProgressBarPastTheTotalIsFullAndQuietUntilANewBar) {
    const ProbeRun r = probe("progress_over");
    EXPECT_EQ(r.status, 0);
    const std::string ruler = "\r 10-20-30-40-50-60-70-80-90-100%\n\n";
    // 50 of 7 is a full bar; 60 of 7 adds nothing; 1 of 7 after a new ruler
    // shows 4 stars.
    EXPECT_EQ(r.raw_out, ruler + "\r " + std::string(30, '*') + "\r\n\n" + ruler + "\r ****\r");
}

} // namespace
