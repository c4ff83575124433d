// Composite curves in the Entity table: read from their text, evaluated
// component by component, freed with their components; a ruled surface with
// a curve held by value; a NURBS body with its first two columns exchanged;
// and the failures of these roads.
#include <gtest/gtest.h>

#include <cmath>
#include <unistd.h>

#include "surface/curve_stores.h"
#include "surface/entity_table.h"
#include "surface/evaluation.h"
#include "surface/kmrfile.h"
#include "tests/surface/support_kmr.h"

namespace {

using kmrtest::UnitFile;

constexpr int kUnit = 50;

// A composite of three components: a segment bloc on [0, 2], a Bézier
// curve of three points held by value (length 1), an arc bloc on [0, 1.5]
// of radius 5 about the origin with the identity frame.
const char* const kComposite =
    "3 1 15 0\n"
    "1 1 27 0\n0 2\n0 0 0\n10 0 0\n"
    "3 1 6 0\n10 0 0\n10 5 0\n10 10 2\n"
    "1 1 14 0\n0 1.5\n5\n0 0 0\n1 0 0\n0 1 0\n0 0 1\n0 0 0\n";

// The composite as evaluated independently: the component holding u and
// its own parameter (u - a) / (b - a) on it.
kmrtest::P3 composite_point(double u) {
    if (u <= 2.0) {
        double t = u / 2.0;
        return {10 * t, 0, 0};
    }
    if (u <= 3.0) return kmrtest::bezier({{10, 0, 0}, {10, 5, 0}, {10, 10, 2}}, u - 2.0);
    double t = (u - 3.0) / 1.5;
    return {5 * std::cos(t), 5 * std::sin(t), 0};
}

bool table_is_empty() {
    int prev = 0, next = 0;
    link_get_abs(1, prev, next);
    return link_is_free(1) && next == kEntityEndBloc;
}

int read_composite(const kmrtest::TempDir& dir) {
    UnitFile f(dir, kUnit, kComposite);
    return licrba(kUnit);
}

TEST(CompositeCurve, ReadIntoOneBlocWithItsComponentsAfterIt) {
    entity_table_clear();
    kmrtest::TempDir dir;
    int comp = read_composite(dir);
    // The composite's 13 words come first, then the segment (9), the arc (8)
    // and the arc's frame.
    ASSERT_EQ(comp, 1);
    EXPECT_EQ(typblc(comp), kBlocComposite);
    EXPECT_EQ(bloc_word(comp, 2), 0.0f);
    EXPECT_EQ(bloc_word(comp, 3), 4.5f);
    EXPECT_EQ(bloc_word(comp, 4), 3.0f);
    struct Component { float ref, type, end; };
    const Component expected[] = {{14, kBlocSegment, 2}, {-6, 6, 3}, {24, kBlocArc, 4.5f}};
    for (int j = 1; j <= 3; ++j) {
        const Component& e = expected[j - 1];
        EXPECT_EQ(bloc_word(comp, 3 * j + 2), e.ref) << j;
        EXPECT_EQ(bloc_word(comp, 3 * j + 3), e.type) << j;
        EXPECT_EQ(bloc_word(comp, 3 * j + 4), e.end) << j;
    }
    EXPECT_EQ(typblc(comp + 14), kBlocSegment);
    EXPECT_EQ(typblc(comp + 24), kBlocArc);
    EXPECT_EQ(srfcourb().net.n, 3);           // the component held by value
    libblc(comp);
    EXPECT_TRUE(table_is_empty());
}

TEST(CompositeCurve, EvaluatedOnTheComponentThatHoldsTheParameter) {
    entity_table_clear();
    kmrtest::TempDir dir;
    int comp = read_composite(dir);
    for (double u : {0.0, 0.5, 1.0, 2.0, 2.25, 2.5, 3.0, 3.2, 3.75, 4.5}) {
        float p[3];
        evcrb(comp, static_cast<float>(u), p);
        kmrtest::P3 q = composite_point(u);
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(p[k], q[k], 2e-5) << "u " << u << " coordinate " << k;
    }
    // Within 0.0002 beyond its end the last component still holds u.
    float p[3];
    evcrb(comp, 4.5001f, p);
    EXPECT_NEAR(p[0], 5 * std::cos(1.0001 / 1.0), 1e-3);
    libblc(comp);
}

TEST(CompositeCurve, ARuledSurfaceWithACurveHeldByValue) {
    entity_table_clear();
    kmrtest::TempDir dir;
    // Curve 1 a segment bloc on u in [0, 1]; curve 2 a Bézier curve held by
    // value, of which the surface takes [0.5, 1].
    UnitFile f(dir, kUnit,
               "4\n5\n0 1\n1 1 27 0\n0 1\n0 0 0\n10 0 0\n0.5 1\n3 1 6 0\n0 5 0\n5 5 4\n10 5 0\n");
    int surface = 0;
    lisrfa(kUnit, kBlocRuled, 2.0f, surface);
    ASSERT_EQ(surface, 1);
    EXPECT_EQ(bloc_word(surface, 7), 11.0f);      // the segment right after the 10-word bloc
    EXPECT_EQ(bloc_word(surface, 8), -6.0f);      // held by value: its negated type
    EXPECT_EQ(bloc_word(surface, 5), 0.5f);
    EXPECT_EQ(bloc_word(surface, 6), 1.0f);
    const std::vector<kmrtest::P3> ctl = {{0, 5, 0}, {5, 5, 4}, {10, 5, 0}};
    for (float u : {0.0f, 0.4f, 1.0f})
        for (float v : {0.0f, 0.5f, 1.0f}) {
            float p[3];
            evsurf(surface, u, v, 1, 1, p);
            kmrtest::P3 c1 = {10.0 * u, 0, 0};
            kmrtest::P3 c2 = kmrtest::bezier(ctl, 0.5 + 0.5 * u);
            for (int k = 0; k < 3; ++k)
                EXPECT_NEAR(p[k], (1 - v) * c1[k] + v * c2[k], 2e-5) << "u " << u << " v " << v;
        }
    libblc(surface);                              // the segment with it, nothing else
    EXPECT_TRUE(table_is_empty());
}

TEST(CompositeCurve, ASurfaceOfRevolutionWithACompositeProfile) {
    entity_table_clear();
    kmrtest::TempDir dir;
    // About the z axis; the profile in the plane x z: a segment up the
    // side, then a Bézier curve held by value.
    UnitFile f(dir, kUnit,
               "0 1\n0 0 0\n0 0 1\n10 0 0\n"
               "2 1 15 0\n1 1 27 0\n0 3\n10 0 0\n10 0 30\n3 1 6 0\n10 0 30\n10 0 40\n0 0 40\n");
    int surface = 0;
    lisrfa(kUnit, kBlocRevolution, 0.0f, surface);
    int profile = surface + static_cast<int>(bloc_word(surface, 41));
    EXPECT_EQ(bloc_word(surface, 40), static_cast<float>(kBlocComposite));
    EXPECT_EQ(typblc(profile), kBlocComposite);
    EXPECT_EQ(bloc_word(surface, 3), 0.0f);       // the composite's range: 0 to 3 + 1
    EXPECT_EQ(bloc_word(surface, 4), 4.0f);
    float p[3];
    evsurf(surface, 1.5f, 1.5707964f, 1, 1, p);   // half-way up the side, a quarter turn
    EXPECT_NEAR(p[0], 0.0f, 1e-4);
    EXPECT_NEAR(p[1], 10.0f, 1e-4);
    EXPECT_NEAR(p[2], 15.0f, 1e-4);
    libblc(surface);
    EXPECT_TRUE(table_is_empty());
}

TEST(KmrFile, NurbsBodyWithItsFirstTwoColumnsExchanged) {
    kmrtest::TempDir dir;
    UnitFile f(dir, kCurveUnit, "1 2 3 0.5\n4 5 6 1\n7 8 9 2\n2\n1\n0 1\n-\n0\n-\n");
    SplineStore s;
    litype9(1, 3, s);
    EXPECT_EQ(std::vector<float>(s.x.begin(), s.x.begin() + 3), (std::vector<float>{2, 5, 8}));
    EXPECT_EQ(std::vector<float>(s.y.begin(), s.y.begin() + 3), (std::vector<float>{1, 4, 7}));
    EXPECT_EQ(std::vector<float>(s.z.begin(), s.z.begin() + 3), (std::vector<float>{3, 6, 9}));
    EXPECT_EQ(std::vector<float>(s.w.begin(), s.w.begin() + 3), (std::vector<float>{0.5f, 1, 2}));
    EXPECT_EQ(s.nk, 6);
}

void to_stderr() { dup2(2, 1); }

TEST(CompositeCurveDeath, FailuresNameTheirCause) {
    kmrtest::TempDir dir;
    struct Case {
        const char* name;
        const char* text;      // on unit 50
        int components;        // liccmp's n, or -1 for licrba
        const char* message;
    };
    const Case cases[] = {
        {"no header at all", "", -1, "Fatal error in licrba.*\n.*Unexpected EOF unit 50"},
        {"a component missing", "1 1 27 0\n0 1\n0 0 0\n1 0 0\n", 2, "Fatal error in licrba.*\n.*Unexpected EOF unit 50"},
        {"too many components for the table", "", 2000,
         "Fatal error in liccmp.*\n.*Not enough memory \\(6004 needed\\) for 2000 curves"},
        {"an unknown component type", "1 1 33 0\n", 1, "Type de courbe 33 inconnu"},
    };
    for (const Case& c : cases) {
        EXPECT_EXIT(
            {
                to_stderr();
                entity_table_clear();
                UnitFile f(dir, kUnit, c.text);
                if (c.components < 0) (void)licrba(kUnit);
                else (void)liccmp(kUnit, c.components);
            },
            ::testing::ExitedWithCode(0), c.message)
            << c.name;
    }
    // Beyond the composite's total length no component holds u.
    EXPECT_EXIT(
        {
            to_stderr();
            entity_table_clear();
            int comp = read_composite(dir);
            float p[3];
            evcrb(comp, 5.0f, p);
        },
        ::testing::ExitedWithCode(0), "Fatal error in evcrb.*\n.*Component curve not found,u\\*100=500");
    // A frame bloc is no curve.
    EXPECT_EXIT(
        {
            to_stderr();
            entity_table_clear();
            int frame = 0;
            alltyp(kBlocFrame, frame);
            float p[3];
            evcrb(frame, 0.0f, p);
        },
        ::testing::ExitedWithCode(0), "Fatal error in evcrb.*\n.*Unknown curve type : 40");
    // A bloc record whose type word is not the type the reader was told.
    EXPECT_EXIT(
        {
            to_stderr();
            entity_table_clear();
            UnitFile f(dir, kUnit, " 14 0 1 5 0 0 0 0 9\n");
            int seg = 0;
            alltyp(kBlocSegment, seg);
            libloc(kUnit, seg, kBlocSegment);
        },
        ::testing::ExitedWithCode(0), "Fatal error in libloc.*\n.*Expected type 27, read 14");
}

} // namespace
