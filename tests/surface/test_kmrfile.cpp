// kmr file readers: headers, thinning, NURBS knots, blocs of surfaces.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <unistd.h>

#include "surface/discretise.h"
#include "surface/entity_table.h"
#include "surface/evaluation.h"
#include "surface/kmrfile.h"
#include "tests/surface/support_kmr.h"

namespace {

using kmrtest::UnitFile;

struct Header {
    int c1, c2, type;
    float value;
    int eof;
};
Header read_header(const std::string& text) {
    kmrtest::TempDir dir;
    // li15 is given no unit, so the text has to be open on kCurveUnit when it is called. f,
    // declared after dir, is destroyed before the folder.
    UnitFile f(dir, kCurveUnit, text);
    Header h{};
    li15(h.c1, h.c2, h.type, h.value, h.eof);
    return h;
}

TEST(KmrFile, HeadersAreNormalised) {
    struct Case { const char* text; int c1, c2, type; float value; int eof; };
    // A 0 in the first two fields becomes 1. Type 1 with a second field of 3 becomes type 2, while
    // with 1 it stays as it is. Blanks and commas both separate the numbers.
    const Case cases[] = {
        {"0 0 6 0.0\n", 1, 1, 6, 0.0f, 0},
        {"5 3 1 0.0\n", 5, 3, 2, 0.0f, 0},
        {"5 1 1 2.5\n", 5, 1, 1, 2.5f, 0},
        {"7,0,22,1.5\n", 7, 1, 22, 1.5f, 0},
        {"4 1\n9 0.5\n", 4, 1, 9, 0.5f, 0},      // a short record continues on the next line
        {"", 0, 0, 0, 0.0f, 1},
    };
    for (const Case& c : cases) {
        Header h = read_header(c.text);
        EXPECT_EQ(h.eof, c.eof) << c.text;
        if (c.eof) continue;
        EXPECT_EQ(h.c1, c.c1) << c.text;
        EXPECT_EQ(h.c2, c.c2) << c.text;
        EXPECT_EQ(h.type, c.type) << c.text;
        EXPECT_EQ(h.value, c.value) << c.text;
    }
}

TEST(KmrFile, CollinearPolylineKeepsARunOfTwentyAtMost) {
    std::vector<float> x, y, z;
    for (int i = 0; i < 45; ++i) {
        x.push_back(static_cast<float>(i));
        y.push_back(2.0f * static_cast<float>(i));
        z.push_back(0.0f);
    }
    int n = thin_polyline(x.data(), y.data(), z.data(), 45, 0.001f);
    ASSERT_EQ(n, 4);
    EXPECT_EQ(x[0], 0.0f);
    EXPECT_EQ(x[1], 20.0f);     // points 1, 21, 41 and 45
    EXPECT_EQ(x[2], 40.0f);
    EXPECT_EQ(x[3], 44.0f);
    // A corner is kept; a foot beyond the segment ends the run too.
    float cx[] = {0, 1, 2, 2, 2}, cy[] = {0, 0, 0, 1, 2}, cz[] = {0, 0, 0, 0, 0};
    EXPECT_EQ(thin_polyline(cx, cy, cz, 5, 0.001f), 3);
    EXPECT_EQ(cx[1], 2.0f);
    EXPECT_EQ(cy[1], 0.0f);
    float bx[] = {0, 5, 1}, by[] = {0, 0, 0}, bz[] = {0, 0, 0};
    // The middle point, at 5, is on the line through 0 and 1 but outside that segment; dropping it
    // would lose the way out to 5 and back.
    EXPECT_EQ(thin_polyline(bx, by, bz, 3, 0.001f), 3);
}

std::string polyline_text(int n) {
    std::string t;
    // x goes back and forth between 0 and 1 while y rises, so each inner point is a corner and
    // thinning has nothing to drop.
    for (int i = 0; i < n; ++i) t += std::to_string(i % 2) + " " + std::to_string(i) + " 0\n";
    return t;
}

TEST(KmrFile, PolylineOf15000PointsIsAcceptedAnd15001Stops) {
    kmrtest::TempDir dir;
    {
        // n goes in as the count to read and comes out as the count kept. The braces end f before
        // the next part opens the same unit.
        UnitFile f(dir, kCurveUnit, polyline_text(15000));
        int n = 15000;
        litype22(polyline_store(), n);
        EXPECT_EQ(n, 15000);     // a zig-zag keeps every point
    }
    EXPECT_EXIT(
        {
            dup2(2, 1);
            UnitFile f(dir, kCurveUnit, polyline_text(15001));
            int n = 15001;
            litype22(polyline_store(), n);
        },
        ::testing::ExitedWithCode(0),
        "(^|\n)Software error in subroutine litype2 \n +15001 : > +15000\n(.|\n)*Stop - Program terminated");
}

SplineStore read_nurbs(const std::string& body, int n, int capacity = kSplineStoreLibrary) {
    kmrtest::TempDir dir;
    UnitFile f(dir, kCurveUnit, body);
    SplineStore s;
    s.capacity = capacity;
    litype9(0, n, s);
    return s;
}

// The body gives n control points as x y z w, the degree, the rational flag, the parameter range,
// a skipped line, the number of knots, the knots and another skipped line. A number of 0 asks for
// a generated vector. There are n + degree + 1 knots: 4 points of degree 3 need 8.
TEST(KmrFile, NurbsKnotVectors) {
    // Generated: 0 0 0 0 1 1 1 1.
    SplineStore g = read_nurbs("0 0 0 1\n1 1 0 1\n2 1 0 1\n3 0 0 1\n3\n1\n0 1\nskipped 7 x\n0\nskipped\n", 4);
    ASSERT_EQ(g.nk, 8);
    EXPECT_EQ(std::vector<float>(g.knots.begin(), g.knots.begin() + 8),
              (std::vector<float>{0, 0, 0, 0, 1, 1, 1, 1}));
    // Generated with inner knots evenly spaced.
    SplineStore e = read_nurbs("0 0 0 1\n1 1 0 1\n2 1 0 1\n3 0 0 1\n4 0 0 1\n5 0 0 1\n2\n0\n0 3\n-\n0\n-\n", 6);
    // 6 points of degree 2 make 9 knots: three at each end of the range 0 to 3 and three between,
    // 3 / 4 = 0.75 apart.
    ASSERT_EQ(e.nk, 9);
    EXPECT_EQ(std::vector<float>(e.knots.begin(), e.knots.begin() + 9),
              (std::vector<float>{0, 0, 0, 0.75f, 1.5f, 2.25f, 3, 3, 3}));
    // Read: a decreasing knot is raised, both ends clamped, tmax lowered to
    // the last knot; not rational: weights 1.
    SplineStore r = read_nurbs("0 0 0 2\n1 1 0 3\n2 1 0 4\n2\n0\n0 9\n-\n6\n-1\n0\n-5\n0.5\n1\n2\n-\n", 3);
    // The knots read are -1 0 -5 0.5 1 2. Raising -5 to 0 gives -1 0 0 0.5 1 2; then the first
    // three take the value of the third, 0, and the last three that of the fourth, 0.5. tmax was 9
    // and becomes 2, the last knot before clamping.
    EXPECT_EQ(std::vector<float>(r.knots.begin(), r.knots.begin() + 6),
              (std::vector<float>{0, 0, 0, 0.5f, 0.5f, 0.5f}));
    EXPECT_EQ(r.tmax, 2.0f);
    EXPECT_EQ(r.w[1], 1.0f);
    // A vector beginning -3 -2 -1 0 is kept unclamped.
    SplineStore u = read_nurbs("0 0 0 1\n1 1 0 1\n2 1 0 1\n3 0 0 1\n3\n1\n0 1\n-\n8\n-3\n-2\n-1\n0\n1\n2\n3\n4\n-\n", 4);
    EXPECT_EQ(std::vector<float>(u.knots.begin(), u.knots.begin() + 8),
              (std::vector<float>{-3, -2, -1, 0, 1, 2, 3, 4}));
    EXPECT_EQ(u.rational, 1);
}

TEST(KmrFile, OptionFileLeavesKnotVectorsUnclamped) {
    kmrtest::TempDir dir;
    kmrtest::write_file(dir.file("nurbsopt.dat"), "");
    std::string saved = std::getenv("CFGPATH") ? std::getenv("CFGPATH") : "";
    setenv("CFGPATH", dir.path().c_str(), 1);
    // trtini finds nurbsopt.dat through CFGPATH and turns clamping off. The file is empty, so its
    // being there is enough.
    trtini();
    SplineStore u = read_nurbs("0 0 0 1\n1 1 0 1\n2 1 0 1\n3 0 0 1\n3\n1\n0 4\n-\n8\n1\n2\n3\n4\n5\n6\n7\n8\n-\n", 4);
    // The switch outlasts the read, so it is set back by hand for the second read and for later
    // tests.
    set_nurbs_unclamped(0);
    setenv("CFGPATH", saved.c_str(), 1);
    EXPECT_EQ(std::vector<float>(u.knots.begin(), u.knots.begin() + 8),
              (std::vector<float>{1, 2, 3, 4, 5, 6, 7, 8}));
    SplineStore c = read_nurbs("0 0 0 1\n1 1 0 1\n2 1 0 1\n3 0 0 1\n3\n1\n0 4\n-\n8\n1\n2\n3\n4\n5\n6\n7\n8\n-\n", 4);
    // With clamping on again, the first four knots take the fourth, 4, and the last four take the
    // fifth, 5.
    EXPECT_EQ(std::vector<float>(c.knots.begin(), c.knots.begin() + 8),
              (std::vector<float>{4, 4, 4, 4, 5, 5, 5, 5}));
}

TEST(KmrFile, ArcBlocKeepsItsFrameByColumns) {
    entity_table_clear();
    kmrtest::TempDir dir;
    UnitFile f(dir, 31, "0 1.5\n10\n1 2 3\n1 2 3\n4 5 6\n7 8 9\n10 11 12\n");
    int arc = liarc(31);
    EXPECT_EQ(arc, 1);
    EXPECT_EQ(bloc_word(arc, 8), 9.0f);          // the frame bloc right after it
    int frame = arc + 9;
    EXPECT_EQ(typblc(frame), kBlocFrame);
    // The file has the matrix by rows, 1 2 3 first. The bloc keeps it by columns in words 2 to 10,
    // with the translation 10 11 12 after it, up to word 13.
    const float by_columns[9] = {1, 4, 7, 2, 5, 8, 3, 6, 9};
    for (int k = 0; k < 9; ++k) EXPECT_EQ(bloc_word(frame, 2 + k), by_columns[k]);
    EXPECT_EQ(bloc_word(frame, 13), 12.0f);
    float t0 = 0, t1 = 0;
    current_arc_range(t0, t1);
    EXPECT_EQ(t1, 1.5f);
}

TEST(KmrFile, RuledSurfaceRefersToItsCurvesByOffsets) {
    entity_table_clear();
    // A segment bloc and an arc bloc as the two curves.
    std::string text =
        "1\n2\n0 1\n1 1 27 0\n0 1\n0 0 0\n10 0 0\n0 3.1415927\n1 1 14 0\n0 3.1415927\n5\n0 0 4\n1 0 0\n0 1 0\n0 0 1\n0 0 0\n";
    kmrtest::TempDir dir;
    UnitFile f(dir, 32, text);
    int surface = 0;
    lisrfa(32, kBlocRuled, 7.5f, surface);
    EXPECT_EQ(surface, 1);
    EXPECT_EQ(bloc_word(surface, 2), 7.5f);
    EXPECT_EQ(bloc_word(surface, 9), 1.0f);
    EXPECT_EQ(bloc_word(surface, 10), 2.0f);
    // Words 7 and 8 are distances from the surface bloc, kept as reals; adding them to its address
    // finds the two curves.
    int r1 = static_cast<int>(bloc_word(surface, 7));
    int r2 = static_cast<int>(bloc_word(surface, 8));
    EXPECT_EQ(r1, 11);                            // the segment follows the 10-word bloc
    EXPECT_EQ(typblc(surface + r1), kBlocSegment);
    EXPECT_EQ(typblc(surface + r2), kBlocArc);
    float p[3];
    evsurf(surface, 0.0f, 0.0f, 1, 1, p);
    EXPECT_NEAR(p[0], 0.0f, 1e-5);
    evsurf(surface, 0.0f, 1.0f, 0, 1, p);         // the arc at 0: (5, 0, 4)
    EXPECT_NEAR(p[0], 5.0f, 1e-5);
    EXPECT_NEAR(p[2], 4.0f, 1e-5);
    libblc(surface);
    int prev = 0, next = 0;
    // If a curve bloc had stayed in use, the link from 1 would stop there instead of reaching the
    // end marker.
    link_get_abs(1, prev, next);
    EXPECT_EQ(next, kEntityEndBloc);              // everything freed
}

TEST(KmrFileDeath, ReadFailuresAndUnknownTypes) {
    kmrtest::TempDir dir;
    EXPECT_EXIT(
        {
            dup2(2, 1);
            UnitFile f(dir, 33, "1 x 3\n");
            int v[3];
            liints(33, v, 3);
        },
        ::testing::ExitedWithCode(0), " line=\\[1 x 3\\]\n Fatal error in liints.*\n erreur de lecture de 3 entiers");
    EXPECT_EXIT(
        {
            dup2(2, 1);
            UnitFile f(dir, 33, "1 1 99 0\n");
            (void)licrba(33);
        },
        ::testing::ExitedWithCode(0), "Type de courbe 99 inconnu");
    // The file is empty, yet the message is about the type: it is checked before anything is read.
    EXPECT_EXIT(
        {
            dup2(2, 1);
            UnitFile f(dir, 33, "");
            int s = 0;
            lisrfa(33, 12, 0.0f, s);
        },
        ::testing::ExitedWithCode(0), "Surface type 12 unknown");
    // This stop comes from the reading itself: it ends with status 1 and writes to standard error,
    // so there is no dup2.
    EXPECT_EXIT(
        {
            UnitFile f(dir, kCurveUnit, "1 2\n3 4 5\n");
            CurveNet net;
            litype6(net, 3);
        },
        ::testing::ExitedWithCode(1), "Run-time error -1: read on unit 15 .*end of file");
    EXPECT_EXIT(
        {
            dup2(2, 1);
            UnitFile f(dir, kCurveUnit, "");
            CurveNet net;
            litype6(net, 22);
        },
        ::testing::ExitedWithCode(0), "Curve of 22 control points: at most 21");
    EXPECT_EXIT(
        {
            dup2(2, 1);
            (void)read_nurbs("", 11, 10);
        },
        ::testing::ExitedWithCode(0), "NURBS curve of 11 control points: at most 10");
}

TEST(KmrFileDeath, HeaderReadErrorGoesThroughTheErrorExit) {
    kmrtest::TempDir dir;
    std::string tmp = dir.file("tmp");
    EXPECT_EXIT(
        {
            dup2(2, 1);
            kmrtest::write_file(dir.file("environ.cfg"), "");
            setenv("KMRHOME", dir.path().c_str(), 1);
            setenv("ENVPATH", dir.path().c_str(), 1);
            setenv("TMP", dir.path().c_str(), 1);
            setenv("KMRTMPDIR", dir.path().c_str(), 1);
            (void)read_header("1 1 abc 0\n");
        },
        ::testing::ExitedWithCode(0),
        "(^|\n)   Software error in subroutine li15 \n  whilst reading surface.dat or kmr file  \n(.|\n)*"
        "The following error\\(s\\) occurred");
}

TEST(Evaluation, BasesArcAndFrames) {
    CurveNet net;
    net.n = 3;
    double pts[3][3] = {{0, 0, 0}, {4, 8, 0}, {8, 0, 4}};
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 3; ++k) net.p[i][k] = pts[i][k];
    float p[3];
    bernstein_point(net, 0.5f, p);
    EXPECT_FLOAT_EQ(p[0], 4.0f);      // 0.25 P1 + 0.5 P2 + 0.25 P3
    EXPECT_FLOAT_EQ(p[1], 4.0f);
    EXPECT_FLOAT_EQ(p[2], 1.0f);
    CurveNet power;
    // The coefficients stand for 1 + 2t in x, so t = 0 gives the constant 1 and t = 0.75 gives
    // 2.5.
    power.n = 2;
    power.p[0][0] = 1;
    power.p[1][0] = 2;
    power_point(power, 0.0f, p);
    EXPECT_EQ(p[0], 1.0f);
    power_point(power, 0.75f, p);
    EXPECT_EQ(p[0], 2.5f);

    SplineStore s;
    s.capacity = 8;
    // The arrays take their size from capacity, so this call must come before they are filled by
    // index.
    s.reserve_capacity();
    s.n = 4;
    s.d = 3;
    s.nk = 8;
    s.rational = 1;
    float cx[] = {0, 1, 2, 3}, cy[] = {0, 2, 2, 5};
    for (int i = 0; i < 4; ++i) {
        s.x[static_cast<std::size_t>(i)] = cx[i];
        s.y[static_cast<std::size_t>(i)] = cy[i];
        // The weights 1 to 4 differ, but at a clamped end one control point alone counts and its
        // weight cancels out.
        s.w[static_cast<std::size_t>(i)] = 1.0f + static_cast<float>(i);
    }
    float knots[] = {0, 0, 0, 0, 1, 1, 1, 1};
    std::copy(knots, knots + 8, s.knots.begin());
    nurbs_point(s, 1.0f, p);          // the last knot: the last control point
    EXPECT_NEAR(p[0], 3.0f, 1e-5);
    EXPECT_NEAR(p[1], 5.0f, 1e-5);
    nurbs_point(s, -1.0f, p);         // below the first knot: the first point
    EXPECT_NEAR(p[0], 0.0f, 1e-6);

    entity_table_clear();
    int arc = 0;
    alltyp(kBlocArc, arc);
    // Word 4 is the radius, so the arc starts at (10, 0) and a quarter turn leads to (0, 10).
    set_bloc_word(arc, 4, 10.0f);
    arc_point(arc, 0.0f, p);
    EXPECT_FLOAT_EQ(p[0], 10.0f);
    arc_point(arc, 1.5707964f, p);
    EXPECT_NEAR(p[0], 0.0f, 1e-5);
    EXPECT_FLOAT_EQ(p[1], 10.0f);

    // The two frames of a surface of revolution are inverse to each other.
    float o[3] = {1, 2, 3}, a[3] = {0, 0, 1}, b[3] = {5, 2, 7}, into[12], back[12], q[3], r[3];
    revolution_frames(o, a, b, into, back);
    float pt[3] = {3, -4, 5};
    frame_apply(into, pt, q);
    frame_apply(back, q, r);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(r[k], pt[k], 1e-5);
    // The origin of the frame is the foot of B on the axis, (1, 2, 7). B is 4 away from it along
    // x, hence (4, 0, 0).
    frame_apply(into, b, q);          // B lies on the axis frame's first axis
    EXPECT_NEAR(q[0], 4.0f, 1e-5);
    EXPECT_NEAR(q[1], 0.0f, 1e-5);
    EXPECT_NEAR(q[2], 0.0f, 1e-5);
}

} // namespace
