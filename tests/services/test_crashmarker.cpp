// Crash marker protocol and error log, run as processes.
#include "tests/services/svcmore_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <unistd.h>
#include <string>

namespace {

using svctest::file_present;
using svctest::read_file;
using svctest::write_file;

const std::string kProbe = std::string(KMR_BUILD_DIR) + "/tests/services/svcmore_probe";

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
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(read_file(marker()), " @(#)qmt98a\t1.4 KELMOR\r\n");
}

TEST_F(CrashMarkerTest, NextChainProgramRefusesToRun) {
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

TEST_F(CrashMarkerTest, ErrorExitReportsLogsAndLeavesTheMarker) {
    svctest::RunResult r = run({"exit", "qmt98x", "12", "bad thing   "});
    EXPECT_EQ(r.status, 0);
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
    std::remove(path("tmp/erreur.tmp/x").c_str());
    ::rmdir(path("tmp/erreur.tmp/x").c_str());
    r = run({"exit", "qmt98a", "1", "unused"});
    EXPECT_EQ(r.status, 0);
    std::string name = "qmt98a" + std::string(74, ' ');
    EXPECT_EQ(r.out, " " + name + "\n Cannot open erreur.tmp\nStop - Program terminated.\n");
}

TEST_F(CrashMarkerTest, LogThatCannotBeOpenedIsReported) {
    svctest::make_dir(log());
    svctest::RunResult r = run({"note", "one", "two"});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find(" Error opening kmrerror.prg. "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(" after\n"), std::string::npos);
}

} // namespace
