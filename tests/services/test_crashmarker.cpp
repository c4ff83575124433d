// Crash marker protocol and error log, run as processes.
#include "tests/services/svcmore_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <regex>
#include <unistd.h>
#include <string>

namespace {

using svctest::file_present;
using svctest::read_file;
using svctest::write_file;

const std::string kProbe = std::string(KMR_BUILD_DIR) + "/tests/services/svcmore_probe";

// Applied to console output alone: marker and log are read as they are, so their tests do check
// the carriage return before each line feed.
std::string without_cr(std::string s) {
    s.erase(std::remove(s.begin(), s.end(), '\r'), s.end());
    return s;
}

class CrashMarkerTest : public svctest::TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        svctest::make_dir(path("tmp"));
        svctest::make_dir(path("work"));
    }
    // Gives every run the same temporary directory, so a marker or log left by one run is met by
    // the next run of the same test.
    svctest::RunResult run(const std::vector<std::string>& args) {
        svctest::RunResult r = svctest::run_program(kProbe, args, path("work"), {"KMRTMPDIR=" + path("tmp")});
        r.out = without_cr(r.out);
        return r;
    }
    std::string marker() { return path("tmp/erreur.tmp"); }
    std::string log() { return path("tmp/kmrerror.prg"); }
};

TEST_F(CrashMarkerTest, NormalRunCreatesAndRemovesTheMarker) {
    write_file(path("tmp/journal"), "old");
    svctest::RunResult r = run({"chain", "qmt98a 1.0"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, " working\n");
    EXPECT_FALSE(file_present(marker()));
    EXPECT_FALSE(file_present(path("tmp/journal")));
}

TEST_F(CrashMarkerTest, CrashLeavesMarkerWithTheProgramName) {
    svctest::RunResult r = run({"crash", "@(#)qmt98a\t1.4 KELMOR"});
    // A crash gives status 0 like a normal run, so the marker is what tells them apart. It holds a
    // leading blank, the name with its tab kept, and CR LF.
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(read_file(marker()), " @(#)qmt98a\t1.4 KELMOR\r\n");
}

TEST_F(CrashMarkerTest, NextChainProgramRefusesToRun) {
    // The marker's record begins with a blank of its own, so after " - " the report shows two
    // blanks before the name. The refusal ends with status 0 and leaves the marker for the
    // following program to find.
    write_file(marker(), " @(#)qmt98a\t1.4\r\n");
    svctest::RunResult r = run({"chain", "qmt98b"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out,
              " A previous error has been detected. Previous program was:\n"
              " -  @(#)qmt98a\t1.4\n"
              "Stop - Program terminated.\n");
    EXPECT_EQ(read_file(marker()), " @(#)qmt98a\t1.4\r\n");
}

TEST_F(CrashMarkerTest, EmptyMarkerNamesAnUnknownProgram) {
    write_file(marker(), "");
    svctest::RunResult r = run({"chain", "qmt98c"});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find(" - <unknown>\n"), std::string::npos) << r.out;
    EXPECT_TRUE(file_present(marker()));
}

// The 80-character program-name buffer as a list-directed console record.
std::string buffer_record(const std::string& text) { return " " + text + std::string(80 - text.size(), ' ') + "\n"; }

TEST_F(CrashMarkerTest, ProgramStartNamesTheProgramInTheMarkerAndProgramEndRemovesIt) {
    write_file(path("tmp/journal"), "old");
    // The second name goes into the first one's length: "@(#)qmtnew" has 10 characters and fits
    // into the 17 of "qmt98a 1.0 KELMOR", while further down "qmt98b" over "abc" keeps 3, "qmt".
    // The console shows the buffer padded to 80, the marker holds the name without the padding.
    svctest::RunResult r = run({"program", "qmt98a 1.0 KELMOR", "@(#)qmtnew", "0", "end"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, " working\n" + buffer_record("@(#)qmtnew"));
    EXPECT_EQ(r.err, "");
    EXPECT_FALSE(file_present(marker()));
    EXPECT_FALSE(file_present(path("tmp/journal")));

    // Without its end the marker stays, holding the buffer's text.
    r = run({"program", "qmt98a 1.0 KELMOR", "@(#)qmtnew", "0", "crash"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, " working\n" + buffer_record("@(#)qmtnew"));
    EXPECT_EQ(read_file(marker()), " @(#)qmtnew\r\n");

    // The name is cut to the length of the text it replaces; flag 1 does
    // not look for a previous error and replaces the marker.
    r = run({"program", "abc", "qmt98b", "1", "crash"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, " working\n" + buffer_record("qmt"));
    EXPECT_EQ(read_file(marker()), " qmt\r\n");
}

TEST_F(CrashMarkerTest, ProgramStartOverAMarkerReportsThePreviousProgramAndStops) {
    // Two records in the marker show that the report quotes the first alone and that the refused
    // program leaves the file byte for byte as it was.
    const std::string left = " @(#)qmt98a\t1.4\r\nsecond line\r\n";
    write_file(marker(), left);
    svctest::RunResult r = run({"program", "qmt98b 2.0", "qmt98b", "0", "end"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out,
              " A previous error has been detected. Previous program was:\n"
              " -  @(#)qmt98a\t1.4\n"
              "Stop - Program terminated.\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(read_file(marker()), left);
}

TEST_F(CrashMarkerTest, ErrorExitReportsLogsAndLeavesTheMarker) {
    svctest::RunResult r = run({"exit", "qmt98x", "12", "bad thing   "});
    EXPECT_EQ(r.status, 0);
    // The group captures the date line, whose value can't be known beforehand, so that the log can
    // be checked for the very same text.
    std::regex expected(
        " \\*\\*\\* The following error\\(s\\) occurred \\*\\*\\*\n"
        "([ 0-9]{2}/[ 0-9]{2}/[0-9]{4} - [ 0-9]{2}:[ 0-9]{2}:[ 0-9]{2})\n"
        " Error number   12 : bad thing\n"
        " in program : qmt98x\n"
        "Stop - Program terminated.\n");
    std::smatch m;
    ASSERT_TRUE(std::regex_match(r.out, m, expected)) << r.out;
    EXPECT_EQ(read_file(log()), m[1].str() + "\r\n Error number   12 : bad thing\r\n in program : qmt98x\r\n");
    EXPECT_EQ(read_file(marker()), " qmt98x\r\n");

    // The log is only ever appended; each error_exit of a program that did
    // not start the protocol writes its own name into the marker.
    r = run({"started-exit", "qmt98y", "-3", "again"});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("A previous error has been detected"), std::string::npos) << r.out;
    r = run({"exit", "qmt98y", "-3", "again"});
    std::string logged = read_file(log());
    EXPECT_EQ(std::count(logged.begin(), logged.end(), '\n'), 6);
    EXPECT_NE(logged.find(" Error number   -3 : again\r\n in program : qmt98y\r\n"), std::string::npos);
    EXPECT_EQ(read_file(marker()), " qmt98y\r\n");
}

TEST_F(CrashMarkerTest, ErrorExitAfterTheProtocolStartedKeepsItsMarker) {
    svctest::RunResult r = run({"started-exit", "qmt98b", "7", "step 3"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(read_file(marker()), " qmt98b\r\n");
}

TEST_F(CrashMarkerTest, NotesAreLoggedAndTheProgramGoesOn) {
    svctest::RunResult r = run({"note", "Zmax or Zmin ?@#!", "second note  "});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, " Zmax or Zmin ?@#!\n second note\n after\n");
    EXPECT_EQ(read_file(log()), " Zmax or Zmin ?@#!\r\n second note\r\n");
    EXPECT_FALSE(file_present(marker()));
}

TEST_F(CrashMarkerTest, MarkerThatCannotBeCreatedStopsTheProgram) {
    svctest::make_dir(path("tmp/erreur.tmp/x"));  // a directory in its place
    svctest::RunResult r = run({"started-exit", "qmt98a", "1", "unused"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, " A previous error has been detected. Previous program was:\n - <unknown>\n"
                     "Stop - Program terminated.\n");
    // The inner directory goes, but erreur.tmp itself stays a directory, so the next run still
    // can't create its marker. The exit command doesn't look for a previous error and so gets as
    // far as the failed open.
    std::remove(path("tmp/erreur.tmp/x").c_str());
    ::rmdir(path("tmp/erreur.tmp/x").c_str());
    r = run({"exit", "qmt98a", "1", "unused"});
    EXPECT_EQ(r.status, 0);
    // 6 characters and 74 blanks fill the 80-character name buffer.
    std::string name = "qmt98a" + std::string(74, ' ');
    EXPECT_EQ(r.out, " " + name + "\n Cannot open erreur.tmp\nStop - Program terminated.\n");
}

TEST_F(CrashMarkerTest, ALogRecordTheSystemRefusesEndsTheProgram) {
    // At whatever write the system refuses, the log holds the records and
    // the program goes on as usual, or the runtime ends it (status 1).
    struct Case {
        std::vector<std::string> command;
        // Empty where the log holds a date that can't be predicted; the check below then looks for
        // the report's fixed lines instead.
        std::string logged;  // what the log holds after a complete run
        std::string out_end; // the console's last line after a complete run
    } cases[] = {
        {{"note", "a note", "more"}, " earlier\r\n a note\r\n more\r\n", " after\n"},
        {{"exit", "qmt98x", "12", "bad thing"}, "", "Stop - Program terminated.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command[0]);
        svctest::RunResult r;
        long n = 0;
        // Raises the number given to the probe until a run completes. Each turn rewrites the log
        // first, so records from a refused run don't count in the next; the bound of 20 ends the
        // loop if no run completes.
        for (; n <= 20; ++n) {
            write_file(log(), " earlier\r\n");
            std::vector<std::string> args{"refused", std::to_string(n)};
            args.insert(args.end(), c.command.begin(), c.command.end());
            r = run(args);
            if (r.status == 0) break;
            EXPECT_EQ(r.status, 1) << n;
            EXPECT_EQ(r.err.rfind("Run-time error 9: ", 0), 0u) << r.err;
            EXPECT_NE(r.err.find("kmrerror.prg"), std::string::npos) << r.err;
            EXPECT_EQ(r.out.find(c.out_end), std::string::npos) << n;
        }
        EXPECT_GE(n, 2) << "the record and the close";
        // Without this, a shorter output would make the subtraction wrap around, and substr would
        // throw.
        ASSERT_GE(r.out.size(), c.out_end.size());
        EXPECT_EQ(r.out.substr(r.out.size() - c.out_end.size()), c.out_end);
        std::string logged = read_file(log());
        if (!c.logged.empty()) EXPECT_EQ(logged, c.logged);
        else EXPECT_NE(logged.find(" Error number   12 : bad thing\r\n in program : qmt98x\r\n"), std::string::npos);
        std::remove(marker().c_str());
    }
}

TEST_F(CrashMarkerTest, LogThatCannotBeOpenedIsReported) {
    // A directory in the log's place makes the open fail; a note that can't be logged is reported
    // but doesn't stop the program.
    svctest::make_dir(log());
    svctest::RunResult r = run({"note", "one", "two"});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find(" Error opening kmrerror.prg. "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(" after\n"), std::string::npos);
}

} // namespace
