// File-unit helpers: opensq modes and statuses, free units, existence,
// unformatted files, and the fatal forms (as processes).
#include "platform/recio.h"
#include "services/fileunits.h"
#include "tests/services/svcmore_support.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

using svctest::file_present;
using svctest::read_file;
using svctest::write_file;

// The fatal forms end their process, so they run in this separate program and are judged by its
// output.
const std::string kProbe = std::string(KMR_BUILD_DIR) + "/tests/services/svcmore_probe";

// Gives each test a directory reachable as $DIR and makes sure that no unit stays connected for
// the next test.
class FileUnitTest : public svctest::TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        minimal_home();
        svctest::set_env("DIR", dir_);
    }
    void TearDown() override {
        // Units belong to the whole process, and FreeUnitSkipsConnectedUnits relies on unit 3
        // being free at its start. The range covers the units 3 to 12 used here; a test that opens
        // unit 20 or higher has to close it itself.
        for (int u = 3; u < 20; ++u)
            if (rt::is_connected(u)) (void)rt::close(rt::checked(u));
        TempDirTest::TearDown();
    }
    // Starts from a status that opensq is not expected to return, so an unset status shows up in
    // the comparison.
    int open(const std::string& name, int mode, int unit = 10) {
        int status = 99;
        opensq(unit, name, mode, status);
        return status;
    }
};

TEST_F(FileUnitTest, ReadModeNeedsAnExistingFile) {
    EXPECT_EQ(open("$DIR/missing.txt", 1), kOpensqMissing);
    // A failed read open must leave no trace: the unit stays free and no empty file is created.
    EXPECT_FALSE(rt::is_connected(10));
    EXPECT_FALSE(file_present(path("missing.txt")));
    write_file(path("in.txt"), "first\r\nsecond\r\n");
    ASSERT_EQ(open("$DIR/in.txt   ", 1), kOpensqOk);
    std::string line;
    ASSERT_EQ(rt::read_line(10, line), rt::kOk);
    // The carriage return belongs to the line end and is not part of the text.
    EXPECT_EQ(line, "first");
}

TEST_F(FileUnitTest, WriteModeReplacesTheFile) {
    write_file(path("out.txt"), "old contents\r\n");
    ASSERT_EQ(open("$DIR/out.txt", 2), kOpensqOk);
    (void)rt::close(10);
    // Nothing was written, so the empty file shows that opening in mode 2 is enough to drop the
    // old contents.
    EXPECT_EQ(read_file(path("out.txt")), "");
    ASSERT_EQ(open("$DIR/new.txt", 2), kOpensqOk);
    rt::write_list(10, "x");
    (void)rt::close(10);
    // List output puts one blank before the text; the formatted writes in the append test do not.
    EXPECT_EQ(read_file(path("new.txt")), " x\r\n");
}

TEST_F(FileUnitTest, AppendModeContinuesAfterTheLastLine) {
    write_file(path("log.txt"), "l1\r\nl2\r\nl3\r\n");
    ASSERT_EQ(open("$DIR/log.txt", 3), kOpensqOk);
    rt::write_fmt(10, "(a)", std::string("l4"));
    (void)rt::close(10);
    EXPECT_EQ(read_file(path("log.txt")), "l1\r\nl2\r\nl3\r\nl4\r\n");
    // Append mode creates a file that does not exist yet, unlike read mode.
    ASSERT_EQ(open("$DIR/fresh.txt", 3), kOpensqOk);
    rt::write_fmt(10, "(a)", std::string("only"));
    (void)rt::close(10);
    EXPECT_EQ(read_file(path("fresh.txt")), "only\r\n");
}

TEST_F(FileUnitTest, BlankNames) {
    // The same blank name gives different statuses: reading calls it missing, while writing and
    // appending cannot open it.
    EXPECT_EQ(open("     ", 1), kOpensqMissing);
    EXPECT_EQ(open("     ", 2), kOpensqCannotOpen);
    EXPECT_EQ(open("", 3), kOpensqCannotOpen);
    // Missing directories are not created along the way.
    EXPECT_EQ(open("$DIR/no/dir/x.txt", 2), kOpensqCannotOpen);
    EXPECT_FALSE(rt::is_connected(10));
}

TEST_F(FileUnitTest, FreeUnitSkipsConnectedUnits) {
    EXPECT_EQ(free_unit(), 3);
    write_file(path("a"), "");
    ASSERT_EQ(open("$DIR/a", 1, 3), 0);
    // One file may be open for reading on several units at once, so a single file is enough to
    // occupy them.
    ASSERT_EQ(open("$DIR/a", 1, 4), 0);
    EXPECT_EQ(free_unit(), 5);
    EXPECT_EQ(opensq_query(), 960);
    // A file open on a console unit makes it taken like any other.
    ASSERT_EQ(open("$DIR/a", 1, 5), 0);
    EXPECT_EQ(free_unit(), 6);
    ASSERT_EQ(open("$DIR/a", 1, 6), 0);
    EXPECT_EQ(free_unit(), 7);
}

TEST_F(FileUnitTest, FileExists) {
    int flag = 99;
    file_exists("$DIR/none", flag);
    EXPECT_EQ(flag, 0);
    write_file(path("there"), "x");
    file_exists("$DIR/there   ", flag);
    EXPECT_EQ(flag, 1);
    // The directory d1 is never created, so the file is found only if the search goes on to the
    // second entry.
    svctest::set_env("TXTPATH", path("d1") + ";" + dir_);
    file_exists("?TXT/there", flag);
    EXPECT_EQ(flag, 1);
}

TEST_F(FileUnitTest, UnformattedFiles) {
    write_file(path("raw.bin"), "stale");
    int status = 99;
    // Unlike the absent file further down, an existing file gives status 0 in mode 2, and its old
    // bytes are replaced.
    open_unformatted(11, "$DIR/raw.bin", 2, status);
    EXPECT_EQ(status, 0);
    std::int32_t v = 7;
    float x = 1.5f;
    rt::write_raw(11, v, x);
    (void)rt::close(11);
    // Byte 75, one segment of 8 bytes, byte 130.
    std::string bytes = read_file(path("raw.bin"));
    // The two values take 4 + 4 = 8 bytes. One length byte on each side of them and the two marker
    // bytes make 12.
    ASSERT_EQ(bytes.size(), 12u);
    EXPECT_EQ(static_cast<unsigned char>(bytes[0]), 75);
    EXPECT_EQ(static_cast<unsigned char>(bytes[1]), 8);
    EXPECT_EQ(static_cast<unsigned char>(bytes[11]), 130);

    open_unformatted(11, "$DIR/raw.bin", 1, status);
    EXPECT_EQ(status, 0);
    std::int32_t w = 0;
    float y = 0;
    ASSERT_EQ(rt::read_raw(11, w, y), rt::kOk);
    EXPECT_EQ(w, 7);
    EXPECT_EQ(y, 1.5f);
    (void)rt::close(11);

    open_unformatted(12, "$DIR/absent.bin", 1, status);
    EXPECT_EQ(status, -21);
    EXPECT_FALSE(rt::is_connected(12));
    // Here -21 tells that the file did not exist before, not that opening failed: the unit is
    // connected afterwards. A caller must not take a nonzero status to mean that there is nothing
    // to close.
    open_unformatted(12, "$DIR/absent.bin", 2, status);
    EXPECT_EQ(status, -21);
    EXPECT_TRUE(rt::is_connected(12));
}

TEST_F(FileUnitTest, FatalFormsEndTheProgram) {
    svctest::make_dir(path("work"));
    std::vector<std::string> env = {"KMRHOME=" + path("home"), "ENVPATH=", "DIR=" + dir_};
    // A negative mode asks for the fatal form of the same mode, so -1 is reported as iomode 1.
    svctest::RunResult r = svctest::run_program(kProbe, {"opensq", "$DIR/missing.txt", "-1"}, path("work"), env);
    // The program ends with exit status 0 even after a fatal error, so only the output tells the
    // outcomes apart.
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("Fatal error in opensq"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Fichier " + path("missing.txt") + " iomode= 1, err= 3"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Stop - Program terminated."), std::string::npos) << r.out;
    // The probe prints "status" once opensq has returned, as the last run shows. Its absence
    // proves that the call did not come back.
    EXPECT_EQ(r.out.find("status"), std::string::npos);

    r = svctest::run_program(kProbe, {"opensq", "$DIR/x.txt", "4"}, path("work"), env);
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("opensq(" + path("x.txt") + ")"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("mode=4"), std::string::npos) << r.out;

    // The fatal form returns normally when the file can be opened, here for writing.
    r = svctest::run_program(kProbe, {"opensq", "$DIR/x.txt", "-2"}, path("work"), env);
    EXPECT_NE(r.out.find("status           0"), std::string::npos) << r.out;
}

} // namespace
