// Point-list files: header and records as the module writes and reads them.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "platform/recio.h"
#include "stores/pointlist.h"
#include "tests/stores/support_env.h"
#include "tests/stores/support_process.h"

namespace {

// Checks the column layout of point-list files, reading them back, and what happens when the
// system refuses a write. The first test works in this process through one unit; the second starts
// a probe process for every run, since a fatal write error ends the program. The unit number also
// appears in the expected error texts.
constexpr int kUnit = 21;

TEST(PointList, HeaderAndRecordsKeepTheirColumns) {
    ZoneEnv env;
    std::string path = env.zone("outil3.res");
    creres(kUnit, 3, 0, 2.0f);
    // Coordinates have three decimals while they fit with a leading blank in ten columns. One
    // value such as -10000 would fill the column, so the whole record drops to two decimals;
    // -9999.999 still fits with three.
    ecores(kUnit, 1.5f, -2.25f, 10.0f, kPointCode);
    ecores(kUnit, 1.0f, 2.0f, 99999.0f, kSeparatorCode);
    ecores(kUnit, -10000.0f, 0.0f, 0.0f, kPointCode);
    ecores(kUnit, -9999.999f, 0.0f, 0.0f, kPointCode);
    (void)rt::close(kUnit);
    // The close above completes the file before it is read here. A record is three columns of ten
    // and a code of six, and lines end in CR LF.
    EXPECT_EQ(read_text(path),
              "      2.00         0\r\n"
              "     1.500    -2.250    10.000 -1003\r\n"
              "      1.00      2.00  99999.00  9999\r\n"
              " -10000.00      0.00      0.00 -1003\r\n"
              " -9999.999     0.000     0.000 -1003\r\n");

    float value = 0, x = 0, y = 0, z = 0;
    // The start values differ from the expected results, so a call that sets nothing is noticed.
    int flag = 7, code = 0, end = 5;
    opnres(kUnit, 3, value, flag);
    EXPECT_EQ(value, 2.0f);
    EXPECT_EQ(flag, 0);
    lires(kUnit, x, y, z, code, end);
    EXPECT_EQ(end, 0);
    EXPECT_EQ(y, -2.25f);
    EXPECT_EQ(code, -1003);
    // These three reads use up the four records, and end stays 0 on the last of them. The fifth
    // read reports the end.
    for (int k = 0; k < 3; ++k) lires(kUnit, x, y, z, code, end);
    EXPECT_EQ(end, 0);
    lires(kUnit, x, y, z, code, end);
    EXPECT_EQ(end, 1);
    (void)rt::close(kUnit);

    // A missing file is no fatal error here: value and flag both come back as -1. Note that they
    // stand in the opposite order to opnres.
    opfres(kUnit, env.zone("missing.res"), flag, value);
    EXPECT_EQ(value, -1.0f);
    EXPECT_EQ(flag, -1);
}

// The stores' probe writes a point list with every write after the first
// `allowed` refused, then closes the unit ("close") or leaves that to the
// program's end ("return").
ProbeResult write_points(const TempDir& dir, long allowed, const std::string& how) {
    return run_probe({"points", std::to_string(allowed), "3", how}, dir.path(), {});
}

// Both fatal messages end with this text and the program then exits with status 0, so the status
// alone does not reveal a failure and the output must be compared too.
const char kStop[] = " Program terminated.\nStop - Program terminated.\n";

TEST(PointList, AFailedWriteNeverEndsAsASuccess) {
    TempDir dir;
    const std::string complete = "      2.00         0\r\n"
                                 "     0.000     1.500    -2.000 -1003\r\n"
                                 "     1.000     1.500    -2.000 -1003\r\n"
                                 "     2.000     1.500    -2.000 -1003\r\n";
    // A limit of -1 refuses nothing. This run confirms the reference text before failures are
    // provoked.
    ProbeResult r = write_points(dir, -1, "close");
    ASSERT_EQ(r.status, 0);
    ASSERT_EQ(r.output, " points written\n");
    ASSERT_EQ(read_text(dir.file("list.res")), complete);

    const std::string crfres = std::string(" Fatal error in crfres : \n Unable to write to file list.res\n") + kStop;
    const std::string ecores = std::string(" Fatal error in ecores : \n Error writing to file on unit 21\n") + kStop;
    // The success line comes first because the records were accepted and the refusal shows up only
    // at the close.
    const std::string close = " points written\n"
                              "Run-time error 9: close on unit 21 (file \"list.res\"): write refused by the system\n";
    for (const char* how : {"close", "return"}) {
        SCOPED_TRACE(how);
        // At whatever write the system refuses, the program ends through a
        // fatal path: the header's (crfres), a record's (ecores), or the
        // close that cannot complete the file (the runtime's, status 1).
        int fatal_header = 0, fatal_record = 0, fatal_close = 0;
        long n = 0;
        // One more write is let through per round until a run succeeds. The bound of 30 stops the
        // search if that never happens.
        for (; n <= 30; ++n) {
            r = write_points(dir, n, how);
            if (r.output == " points written\n") break;
            // A run that reports failure must also leave an incomplete file, otherwise the refused
            // write was not a needed one.
            EXPECT_NE(read_text(dir.file("list.res")), complete) << n;
            if (r.output == crfres && r.status == 0) ++fatal_header;
            else if (r.output == ecores && r.status == 0) ++fatal_record;
            else if (r.output == close && r.status == 1) ++fatal_close;
            else ADD_FAILURE() << "writes let through: " << n << ", status " << r.status << "\n" << r.output;
        }
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(read_text(dir.file("list.res")), complete);
        EXPECT_GE(fatal_header, 2) << "the header record and its flush";
        EXPECT_GE(fatal_record, 3) << "each of the three records";
        EXPECT_EQ(fatal_close, 1);
        // Runs 0 to n - 1 failed, so the three counts must add up to n; a run with unexpected
        // output would be missing from the sum.
        EXPECT_EQ(fatal_header + fatal_record + fatal_close, n);
    }
}

} // namespace
