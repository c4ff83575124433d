// Surface save and load, the point file and the control net.
#include <gtest/gtest.h>

#include <cmath>
#include <unistd.h>

#include "converters/control_net.h"
#include "converters/surface_save.h"
#include "platform/recio.h"
#include "surface/entity_table.h"
#include "surface/evaluation.h"
#include "surface/kmrfile.h"
#include "tests/surface/support_kmr.h"

namespace {

// A surface of revolution about the z axis whose profile is an arc.
const char* const kRevolution =
    "0 1\n0 0 0\n0 0 1\n10 0 0\n1 1 14 0\n-1.5707964 1.5707964\n5\n20 0 0\n1 0 0\n0 0 -1\n0 1 0\n0 0 0\n";

TEST(SurfaceSave, RevolutionWithAnArcProfileSavedAndLoaded) {
    entity_table_clear();
    kmrtest::TempDir dir;
    int surface = 0;
    {
        kmrtest::UnitFile f(dir, 40, kRevolution);
        lisrfa(40, kBlocRevolution, 3.5f, surface);
    }
    float before[3], after[3];
    // Taken before the save because libblc below releases this surface.
    evsurf(surface, 0.25f, 0.7f, 1, 1, before);
    std::string saved = dir.file("surface.txt");
    ASSERT_EQ(rt::open(41, saved), rt::kOk);
    ecsurf(41, surface);
    (void)rt::write_list(41, 5, 9);       // the record range after the surface
    ASSERT_EQ(rt::close(41), rt::kOk);
    libblc(surface);
    // Something else in the table first: the loaded blocs land elsewhere.
    int other = 0;
    allblc(30, other);
    ASSERT_EQ(rt::open(41, saved), rt::kOk);
    int ok = 0, first = 0, last = 0;
    chsurf(41, kBlocRevolution, ok, first, last);
    ASSERT_EQ(rt::close(41), rt::kOk);
    EXPECT_EQ(ok, 1);
    EXPECT_EQ(first, 5);
    EXPECT_EQ(last, 9);
    int loaded = current_surface();
    EXPECT_GT(loaded, other);
    // Word 41 of the surface's bloc is an offset from the bloc itself to its profile. Finding an
    // arc there shows that the link still holds at the new place in the table.
    EXPECT_EQ(typblc(loaded + static_cast<int>(bloc_word(loaded, 41))), kBlocArc);
    evsurf(loaded, 0.25f, 0.7f, 1, 1, after);
    // The values have gone through text and back, so they are compared within a tolerance.
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(after[k], before[k], 1e-5);
    float u0, u1, v0, v1, value;
    // The value given to lisrfa, 3.5, and the upper limit of the profile's angle must come back
    // from the file too.
    srfcur(kBlocRevolution, u0, u1, v0, v1, value);
    EXPECT_EQ(value, 3.5f);
    EXPECT_FLOAT_EQ(u1, 1.5707964f);
}

TEST(SurfaceSave, CurvesHeldByValueAndThePointFile) {
    kmrtest::TempDir dir;
    // A reference to the shared current curve. eccorb writes it and chcorb fills it without being
    // passed a curve, so the test sets and reads it through cur.
    CurrentCurve& cur = srfcourb();
    cur.net.n = 2;
    cur.net.p[0][0] = 1.25;
    cur.net.p[1][1] = -2.5;
    cur.t0 = 0.5f;
    cur.t1 = 2.0f;
    std::string file = dir.file("curve.txt");
    ASSERT_EQ(rt::open(42, file), rt::kOk);
    eccorb(42, 5);
    ASSERT_EQ(rt::rewind(42), rt::kOk);
    // Cleared between writing and reading, so the values checked below can come from nowhere but
    // the file.
    cur = CurrentCurve();
    EXPECT_EQ(chcorb(42), 5);
    ASSERT_EQ(rt::close(42), rt::kOk);
    EXPECT_EQ(cur.net.n, 2);
    EXPECT_EQ(cur.net.p[0][0], 1.25);
    EXPECT_EQ(cur.net.p[1][1], -2.5);
    EXPECT_EQ(cur.t1, 2.0f);

    int ok = 0;
    oprsdt(43, dir.file("points.dat"), ok);
    ASSERT_EQ(ok, 1);
    ASSERT_EQ(rt::open(44, dir.file("ranges.txt")), rt::kOk);
    // These are sums of powers of two, exact in binary and within six decimals, so they can be
    // compared for equality after the trip through text.
    float x[] = {1.5f, -2.25f, 3.0f}, y[] = {4.0f, 5.5f, -6.125f};
    // The record numbers are counted from here, so the checks below don't depend on where the
    // counter stands.
    int next = point_file_next();
    ecpts(44, 43, x, y, 3);
    ecpts(44, 43, x, y, 1);               // fewer than two: range 0 0, no record
    EXPECT_EQ(point_file_next(), next + 3);
    float rx = 0, ry = 0;
    // The first point went into record next, so next + 1 holds the second: -2.25 and 5.5.
    chrest(kBlocRevolution, next + 1, rx, ry);
    EXPECT_EQ(rx, -2.25f);
    EXPECT_EQ(ry, 5.5f);
    // Both files are closed before their bytes are read back.
    ASSERT_EQ(rt::close(43), rt::kOk);
    ASSERT_EQ(rt::close(44), rt::kOk);
    std::string points = kmrtest::read_file(dir.file("points.dat"));
    // Records of 33 characters, "(2F16.6)" padded, each followed by CR LF.
    EXPECT_EQ(points.substr(0, 35), "        1.500000        4.000000 \r\n");
    EXPECT_EQ(points.size(), 3u * 35u);
    EXPECT_EQ(kmrtest::read_file(dir.file("ranges.txt")),
              " " + std::string("           1           3\r\n") + "            0           0\r\n");
}

TEST(SurfaceSaveDeath, FailuresNameTheirCause) {
    // EXPECT_EXIT matches standard error alone, so the child sends its standard output there as
    // well. These failures end with status 0, and the message is what tells them from a normal
    // end.
    EXPECT_EXIT(
        {
            dup2(2, 1);
            entity_table_clear();
            int a = 0;
            alltyp(kBlocSegment, a);
            ecsurf(6, a);
        },
        ::testing::ExitedWithCode(0), "Unknown type: 27, @1");
    EXPECT_EXIT(
        {
            dup2(2, 1);
            eccorb(6, 7);
        },
        ::testing::ExitedWithCode(0), "Unknown curve type: 7");
    EXPECT_EXIT(
        {
            dup2(2, 1);
            float x = 0;
            float y = 0;
            chrest(13, 1, x, y);
        },
        ::testing::ExitedWithCode(0), "Unknown surface type: 13");
    kmrtest::TempDir dir;
    // The record after the arc's numbers holds 27 where chcrba expects 40, and the message must
    // name both.
    EXPECT_EXIT(
        {
            dup2(2, 1);
            entity_table_clear();
            kmrtest::UnitFile f(dir, 45, " 14\n 14 0 1 5 0 0 0 0\n 27\n");
            (void)chcrba(45);
        },
        ::testing::ExitedWithCode(0), "Reading arc - expected 40 got 27");
}

TEST(ControlNet, PointsBeyond100000LiveOnUnit54) {
    kmrtest::TempDir dir;
    // 172 points more than the 100000 held in memory, so both ways of storing a point are used.
    const int nu = 317, nv = 316;         // 100172 points
    std::string text;
    text.reserve(static_cast<std::size_t>(nu * nv) * 16);
    for (int n = 0; n < nu * nv; ++n)
        text += std::to_string(n) + " " + std::to_string(n % 7) + " 0.5 " + std::to_string(n % 3) + "\n";
    rt::OpenOptions o;
    o.status = rt::Status::Scratch;
    o.form = rt::Form::Unformatted;
    o.access = rt::Access::Direct;
    o.recl = kNetRecordBytes;
    // Opened before nurlec, which needs the unit once it passes point 100000.
    ASSERT_EQ(rt::open(kNetOverflowUnit, "", o), rt::kOk);
    {
        kmrtest::UnitFile f(dir, 46, text);
        nurlec(nu, nv, 46);
    }
    EXPECT_EQ(nurcrd(5, 2, 1), 2.0 * nu + 5);
    EXPECT_EQ(nurval(5, 2), (2 * nu + 5) % 3);
    double x, y, z, w;
    nurpnt(nu - 1, nv - 1, x, y, z, w);   // the last point, on unit 54
    EXPECT_EQ(x, nu * nv - 1.0);
    EXPECT_EQ(y, (nu * nv - 1) % 7);
    EXPECT_EQ(z, 0.5);
    // Point 99975, still below 100000, read after one from unit 54 to show that the two stores
    // don't disturb each other.
    EXPECT_EQ(nurcrd(120, 315, 1), 315.0 * nu + 120);
    ASSERT_EQ(rt::close(kNetOverflowUnit), rt::kOk);
}

} // namespace
