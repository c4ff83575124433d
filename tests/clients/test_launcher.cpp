#include <gtest/gtest.h>

#include "clients/launcher.h"
#include "platform/process/process.h"
#include "platform/process/window_table.h"
#include "services/messages.h"
#include "support_zone.h"

using namespace testsupport;

namespace {

class Launcher : public ::testing::Test {
protected:
    // The buffer is filled with X, so the resolver has to write its own terminator, and it is 8
    // bytes longer than the size passed on. A failure comes back as text such as "<-21>", which
    // cannot be mistaken for a resolved line.
    std::string resolve(const std::string& text, int* status = nullptr, int size = 2048) {
        std::vector<char> out(static_cast<std::size_t>(size) + 8, 'X');
        int rc = ResolveCommandFw(text.c_str(), out.data(), size);
        if (status) *status = rc;
        return rc == 0 ? std::string(out.data()) : std::string("<") + std::to_string(rc) + ">";
    }
    // Builds the expected line for everything that goes through the shell: interpreter, option,
    // shell, then the command text.
    std::string interpreter_line(const std::string& what, const char* option = "fw") {
        return inst.exe() + "/kmrmain.exe exec -" + option + " /bin/sh -c " + what;
    }
    Installation inst;
};

TEST_F(Launcher, ResolvesInTheOrderProcedureProgramScriptShell) {
    write_file(inst.procdata() + "/calc.prc", "");
    inst.add_program("calc");  // a procedure file wins over a program
    inst.add_program("prog");
    write_file(inst.bin() + "/job.bat", "");
    EXPECT_EQ(LastSearchStatus(), -1);

    EXPECT_EQ(resolve("calc 3 4"), inst.exe() + "/kmdcmd01.exe " + inst.procdata() + "/calc.prc 3 4");
    EXPECT_EQ(LastSearchStatus(), 1);
    EXPECT_EQ(resolve("prog"), inst.exe() + "/prog.exe");
    EXPECT_EQ(LastSearchStatus(), 1);
    // The arguments are copied as typed, with both blanks, and not split and joined again.
    EXPECT_EQ(resolve("prog a  b"), inst.exe() + "/prog.exe a  b");
    EXPECT_EQ(resolve("job x"), interpreter_line(inst.bin() + "/job.bat x"));
    EXPECT_EQ(LastSearchStatus(), 1);
    // Nothing named dir is found, which is no error here: the text goes to the shell unchanged and
    // the status is -1.
    EXPECT_EQ(resolve("dir /w"), interpreter_line("dir /w"));
    EXPECT_EQ(LastSearchStatus(), -1);
}

TEST_F(Launcher, PathWordsGoThroughTheShell) {
    write_file(inst.root() + "/x.exe", "");
    // A word with a path goes to the shell even when it names an .exe file, unlike the bare
    // program name "prog".
    EXPECT_EQ(resolve(inst.root() + "/x.exe arg"), interpreter_line(inst.root() + "/x.exe arg"));
    EXPECT_EQ(LastSearchStatus(), 1);
    int status = 0;
    // A path that does not exist fails with -21 and status 0. It is not passed on to the shell as
    // an unknown bare word is.
    EXPECT_EQ(resolve(inst.root() + "/missing.exe arg", &status), "<-21>");
    EXPECT_EQ(LastSearchStatus(), 0);
    // "?" names a path too: searched in the list.
    EXPECT_EQ(resolve("?EXE/kmdcmd01.exe"), interpreter_line(inst.exe() + "/kmdcmd01.exe"));
}

TEST_F(Launcher, ProcedureProcessorFromKMRCMD) {
    write_file(inst.procdata() + "/calc.prc", "");
    write_file(inst.root() + "/myproc", "");
    // KMRCMD replaces kmdcmd01.exe as the program that is given the procedure file.
    inst.env().set("KMRCMD", inst.root() + "/myproc");
    EXPECT_EQ(resolve("calc"), inst.root() + "/myproc " + inst.procdata() + "/calc.prc");
}

TEST_F(Launcher, MissingInterpreterOrProcessorFails) {
    write_file(inst.procdata() + "/calc.prc", "");
    // With both helpers gone, "calc" is found as a procedure but has no processor, and "dir" has
    // no interpreter. Both give the same code.
    std::remove((inst.exe() + "/kmdcmd01.exe").c_str());
    std::remove((inst.exe() + "/kmrmain.exe").c_str());
    EXPECT_EQ(resolve("calc 1"), "<-21>");
    EXPECT_EQ(LastSearchStatus(), 0);
    EXPECT_EQ(resolve("dir"), "<-21>");
    EXPECT_EQ(LastSearchStatus(), 0);
}

TEST_F(Launcher, OptionAndBoundedCopy) {
    char out[2048];
    ASSERT_EQ(ResolveCommandFwd("dir /w", out, sizeof out), 0);
    EXPECT_EQ(std::string(out), interpreter_line("dir /w", "fwd"));
    // The caller's option is used as it is, with only a dash put before it.
    ASSERT_EQ(ResolveCommand("dir", out, sizeof out, "xyz"), 0);
    EXPECT_EQ(std::string(out), interpreter_line("dir", "xyz"));
    // Size 10 leaves room for 9 characters and the terminator. The line is cut, yet the call still
    // reports success.
    EXPECT_EQ(resolve("dir /w", nullptr, 10), interpreter_line("dir /w").substr(0, 9));

    // The array starts without a terminator, so the checks pass only if CopyBounded writes one:
    // size 4 keeps "lon" plus the end mark.
    char small[4] = {'a', 'b', 'c', 'd'};
    CopyBounded(small, "longer", 4);
    EXPECT_STREQ(small, "lon");
    CopyBounded(small, "", 4);
    EXPECT_STREQ(small, "");
}

TEST_F(Launcher, ResolvedNamesWithBlanksAreQuoted) {
    const std::string spaced = inst.root() + "/my tools";
    make_dir(spaced);
    link_as(standin_path(), spaced, "kmdcmd01.exe");
    inst.env().set("KMRCMD", spaced + "/kmdcmd01.exe");
    write_file(inst.procdata() + "/calc.prc", "");
    // Quotes are put around the processor's path alone, because that is the part with a blank in
    // it. Unquoted, the line would split after "my".
    EXPECT_EQ(resolve("calc 3"), "\"" + spaced + "/kmdcmd01.exe\" " + inst.procdata() + "/calc.prc 3");
    // And the line starts the program it names, with the same arguments.
    EXPECT_EQ(KMRexec("calc 3", "", EXEC_EXITCODE), 0);
    EXPECT_EQ(read_file(inst.log()), "processor: " + inst.procdata() + "/calc.prc|3\n");
}

TEST_F(Launcher, ExitCodeWaitAndInterpreter) {
    inst.add_program("prog");
    // With EXEC_EXITCODE the result is the exit code of the child instead of its pid.
    EXPECT_EQ(KMRexec("prog exit 5", "t", EXEC_EXITCODE), 5);
    // EXEC_RESOLVED takes the line as it stands. Without it this path would be sent through the
    // shell.
    EXPECT_EQ(KMRexec((inst.exe() + "/prog.exe exit 6").c_str(), "t", EXEC_RESOLVED | EXEC_EXITCODE), 6);

    // Through the command interpreter and the shell, waiting for the end.
    const std::string out = inst.root() + "/shell.out";
    int pid = KMRexec(("echo from-shell > " + out).c_str(), "t", EXEC_WAIT);
    ASSERT_GT(pid, 0);
    inst.track(pid);
    // EXEC_WAIT returns the pid only after the process has ended, so no polling is needed here.
    EXPECT_EQ(ProcessAlive(pid), 0);
    EXPECT_EQ(read_file(out), "from-shell\n");
    // The log separates arguments with "|". The ">" arrives as an ordinary word, and it is the
    // shell that does the redirection.
    EXPECT_NE(read_file(inst.log()).find("interpreter: exec|-fw|/bin/sh|-c|echo|from-shell|>|"),
              std::string::npos);

    // EXEC_INTERPRETER drops the command text: the log shows the shell started without -c and
    // without "ignored".
    EXPECT_EQ(KMRexec("ignored", "t", EXEC_INTERPRETER | EXEC_EXITCODE), 0);
    EXPECT_NE(read_file(inst.log()).find("interpreter: exec|-fw|/bin/sh\n"), std::string::npos);
}

TEST_F(Launcher, ReportsWhatCannotBeFound) {
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(KMRexec("/nowhere/x.exe a", "t", 0), -1);
    // Each helper is removed just before the command that needs it, so every call fails for a
    // single reason.
    std::remove((inst.exe() + "/kmrmain.exe").c_str());
    EXPECT_EQ(KMRexec("dir", "t", 0), -1);
    write_file(inst.procdata() + "/calc.prc", "");
    std::remove((inst.exe() + "/kmdcmd01.exe").c_str());
    EXPECT_EQ(KMRexec("calc", "t", 0), -1);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("KMRexec : could not find '/nowhere/x.exe'\n"), std::string::npos) << err;
    // These two messages differ only in the case of one word, so each spelling is looked for by
    // itself.
    EXPECT_NE(err.find("KMRexec : could not locate the Kelmor command interpreter.\n"), std::string::npos);
    EXPECT_NE(err.find("KMRexec : could not locate the KELMOR command interpreter.\n"), std::string::npos);
}

TEST_F(Launcher, TracesTheLineItStarts) {
    inst.add_program("prog");
    write_file(inst.procdata() + "/calc.prc", "");
    // The old setting is kept and put back after the capture, so tracing does not leak into later
    // tests.
    const int was = set_verbose(1);
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(KMRexec("prog exit 0", "t", EXEC_EXITCODE), 0);
    EXPECT_EQ(KMRexec("calc 1 2", "t", EXEC_EXITCODE), 0);
    EXPECT_EQ(KMRexec("true", "t", EXEC_EXITCODE), 0);
    const std::string out = ::testing::internal::GetCapturedStdout();
    set_verbose(was);
    EXPECT_NE(out.find("KMRexec : " + inst.exe() + "/prog.exe exit 0\n\n"), std::string::npos) << out;
    EXPECT_NE(out.find("KMRexec : " + inst.exe() + "/kmdcmd01.exe " + inst.procdata() + "/calc.prc 1 2\n\n"),
              std::string::npos);
    const std::size_t missing = out.find("KMRexec : could not find an executable file for 'true'\n\n");
    const std::size_t line = out.find("KMRexec : " + interpreter_line("true") + "\n\n");
    EXPECT_NE(missing, std::string::npos);
    EXPECT_NE(line, std::string::npos);
    // The note that nothing was found must come before the shell line that is used in its place.
    EXPECT_LT(missing, line);
}

TEST_F(Launcher, ConsoleFlagsMakeWindows) {
    inst.add_program("prog");
    int pid = KMRexec("prog hang", "Titled", EXEC_MINIMIZED);
    ASSERT_GT(pid, 0);
    inst.track(pid);
    plat::WindowHandle w = plat::find_window("Titled");
    ASSERT_NE(w, plat::kNoWindow);
    plat::WindowInfo info;
    ASSERT_TRUE(plat::window_info(w, &info));
    EXPECT_EQ(info.show, plat::kShowMinNoActive);
    EXPECT_EQ(info.pid, pid);

    // EXEC_DETACHED wins over EXEC_CONSOLE: no window appears although one was asked for.
    int detached = KMRexec("prog hang", "Gone", EXEC_DETACHED | EXEC_CONSOLE);
    ASSERT_GT(detached, 0);
    inst.track(detached);
    EXPECT_EQ(plat::find_window("Gone"), plat::kNoWindow);
    int plain = KMRexec("prog hang", "Plain", 0);
    ASSERT_GT(plain, 0);
    inst.track(plain);
    EXPECT_EQ(plat::find_window("Plain"), plat::kNoWindow);
}

TEST_F(Launcher, AliveAndKill) {
    inst.add_program("prog");
    int pid = StartProcess((inst.exe() + "/prog.exe hang").c_str(), "", 0);
    ASSERT_GT(pid, 0);
    inst.track(pid);
    EXPECT_EQ(ProcessAlive(pid), 1);
    EXPECT_EQ(KillProcess(pid), 1);
    // KillProcess does not wait for the end, so the test polls before it reads the exit code.
    EXPECT_TRUE(wait_until([&] { return ProcessAlive(pid) == 0; }, 10000));
    unsigned long code = 99;
    ASSERT_TRUE(plat::get_exit_code(pid, &code));
    // A killed process reports exit code 0, like one that ended normally.
    EXPECT_EQ(code, 0u);
    EXPECT_EQ(KillProcess(pid), 0);
    // An invalid pid gives -1, which keeps it apart from 0 for a process that has ended.
    EXPECT_EQ(ProcessAlive(-1), -1);
    EXPECT_EQ(KillProcess(-1), 0);
    EXPECT_EQ(StartProcess("/nowhere/prog", "", 0), -1);
    EXPECT_EQ(RunProcess("/nowhere/prog", "", EXEC_EXITCODE), -1);
}

} // namespace
