// Composite curves saved and loaded back, the control net read from
// direct-access records, and the failures of the save and load roads.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <unistd.h>

#include "converters/control_net.h"
#include "converters/surface_save.h"
#include "platform/recio.h"
#include "surface/curve_stores.h"
#include "surface/entity_table.h"
#include "surface/evaluation.h"
#include "surface/kmrfile.h"
#include "tests/surface/support_kmr.h"

namespace {

constexpr int kIn = 60, kSaved = 61;

// A composite of a segment bloc on [0, 2], a Bézier curve held by value and
// an arc bloc on [0, 1.5] with a frame turned a quarter about z and moved.
const char* const kComposite =
    "3 1 15 0\n"
    "1 1 27 0\n0 2\n0 0 0\n10 0 0\n"
    "3 1 6 0\n10 0 0\n10 5 0\n10 10 2\n"
    "1 1 14 0\n0 1.5\n5\n1 0 0\n0 -1 0\n1 0 0\n0 0 1\n3 4 5\n";

const float kParameters[] = {0.0f, 0.7f, 2.0f, 2.4f, 3.1f, 3.9f, 4.5f};

std::vector<std::array<float, 3>> sample(int comp) {
    std::vector<std::array<float, 3>> out;
    for (float u : kParameters) {
        std::array<float, 3> p{};
        evcrb(comp, u, p.data());
        out.push_back(p);
    }
    return out;
}

TEST(CompositeSave, ACompositeCurveSavedAndLoadedElsewhereInTheTable) {
    entity_table_clear();
    kmrtest::TempDir dir;
    int comp = 0;
    {
        kmrtest::UnitFile f(dir, kIn, kComposite);
        comp = licrba(kIn);
    }
    auto before = sample(comp);
    std::string saved = dir.file("composite.txt");
    ASSERT_EQ(rt::open(kSaved, saved), rt::kOk);
    eccrbr(kSaved, 0, comp);
    ASSERT_EQ(rt::close(kSaved), rt::kOk);
    libblc(comp);
    // The composite's bloc, the segment's, the arc's and its frame's, each a
    // type record and a data record; the curve held by value as its negated
    // type, its count and its points.
    std::vector<std::string> records;
    {
        std::ifstream in(saved);
        for (std::string line; std::getline(in, line);) records.push_back(line);
    }
    ASSERT_EQ(records.size(), 2u + 2u + 5u + 2u + 2u);
    EXPECT_EQ(records[0], " " + std::string("          15\r"));
    EXPECT_EQ(records[2], " " + std::string("          27\r"));
    EXPECT_EQ(records[4], " " + std::string("          -6\r"));
    EXPECT_EQ(records[5], " " + std::string("           3\r"));
    EXPECT_EQ(records[9], " " + std::string("          14\r"));
    EXPECT_EQ(records[11], " " + std::string("          40\r"));

    srfcourb() = CurrentCurve();
    int other = 0;
    allblc(40, other);                 // the loaded blocs land after this one
    ASSERT_EQ(rt::open(kSaved, saved), rt::kOk);
    int loaded = chcrba(kSaved);
    ASSERT_EQ(rt::close(kSaved), rt::kOk);
    EXPECT_GT(loaded, other);
    EXPECT_EQ(typblc(loaded), kBlocComposite);
    EXPECT_EQ(typblc(loaded + bloc_int(loaded, 5)), kBlocSegment);
    EXPECT_EQ(bloc_int(loaded, 8), -6);
    int arc = loaded + bloc_int(loaded, 11);
    EXPECT_EQ(typblc(arc), kBlocArc);
    EXPECT_EQ(typblc(arc + bloc_int(arc, 8)), kBlocFrame);
    auto after = sample(loaded);
    for (std::size_t i = 0; i < before.size(); ++i)
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(after[i][k], before[i][k], 1e-5) << "u " << kParameters[i];
    libblc(loaded);
    relblc(other);
    int prev = 0, next = 0;
    link_get_abs(1, prev, next);
    EXPECT_EQ(next, kEntityEndBloc);
}

TEST(CompositeSave, ASurfaceOfRevolutionWithACompositeProfile) {
    entity_table_clear();
    kmrtest::TempDir dir;
    int surface = 0;
    {
        kmrtest::UnitFile f(dir, kIn, std::string("0 1\n0 0 0\n0 0 1\n10 0 0\n") + kComposite);
        lisrfa(kIn, kBlocRevolution, 1.25f, surface);
    }
    // Points on each of the three components.
    const float us[] = {0.7f, 2.4f, 3.9f};
    float before[3][3], after[3];
    for (int i = 0; i < 3; ++i) evsurf(surface, us[i], 0.6f, 1, 1, before[i]);
    std::string saved = dir.file("surface.txt");
    ASSERT_EQ(rt::open(kSaved, saved), rt::kOk);
    ecsurf(kSaved, surface);
    (void)rt::write_list(kSaved, 2, 4);
    ASSERT_EQ(rt::close(kSaved), rt::kOk);
    libblc(surface);
    srfcourb() = CurrentCurve();
    ASSERT_EQ(rt::open(kSaved, saved), rt::kOk);
    int ok = 0, first = 0, last = 0;
    chsurf(kSaved, kBlocRevolution, ok, first, last);
    ASSERT_EQ(rt::close(kSaved), rt::kOk);
    EXPECT_EQ(ok, 1);
    EXPECT_EQ(last, 4);
    int loaded = current_surface();
    EXPECT_EQ(typblc(loaded + bloc_int(loaded, 41)), kBlocComposite);
    for (int i = 0; i < 3; ++i) {
        evsurf(loaded, us[i], 0.6f, 1, 1, after);
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(after[k], before[i][k], 1e-5) << "u " << us[i];
    }
    float u0, u1, v0, v1, value;
    srfcur(kBlocRevolution, u0, u1, v0, v1, value);
    EXPECT_EQ(value, 1.25f);
    EXPECT_EQ(u1, 4.5f);
}

TEST(ControlNet, ReadFromDirectAccessRecordsAfterAGivenRecord) {
    kmrtest::TempDir dir;
    // Eight records of four little-endian 32-bit reals, record r holding
    // r, 10 r, 100 r and -r.
    std::string bytes;
    for (int r = 1; r <= 8; ++r)
        for (float v : {1.0f * r, 10.0f * r, 100.0f * r, -1.0f * r}) {
            unsigned char b[4];
            std::memcpy(b, &v, 4);
            bytes.append(reinterpret_cast<const char*>(b), 4);
        }
    kmrtest::write_file(dir.file("net.dat"), bytes);
    rt::OpenOptions o;
    o.status = rt::Status::Old;
    o.form = rt::Form::Unformatted;
    o.access = rt::Access::Direct;
    o.recl = kNetRecordBytes;
    ASSERT_EQ(rt::open(62, dir.file("net.dat"), o), rt::kOk);
    int record = 2;
    nurlcd(3, 2, 62, record);
    EXPECT_EQ(record, 8);
    // Point (i, j) is point j x 3 + i + 1 of the net, record 2 + that.
    for (int j = 0; j < 2; ++j)
        for (int i = 0; i < 3; ++i) {
            double x, y, z, w;
            nurpnt(i, j, x, y, z, w);
            double r = 2 + j * 3 + i + 1;
            EXPECT_EQ(x, r);
            EXPECT_EQ(y, 10 * r);
            EXPECT_EQ(nurcrd(i, j, 3), 100 * r);
            EXPECT_EQ(nurval(i, j), -r);
        }
    // Past the last record.
    EXPECT_EXIT(
        {
            dup2(2, 1);
            int from = 5;
            nurlcd(2, 2, 62, from);
        },
        ::testing::ExitedWithCode(0), "Fatal error in nurlcd.*\n.*Read error, idx=9");
    ASSERT_EQ(rt::close(62), rt::kOk);
}

void to_stderr() { dup2(2, 1); }

// A surface of revolution with an arc profile (or the profile held by
// value), its profile type word set to `type_word` before it is saved.
std::string saved_revolution(const kmrtest::TempDir& dir, bool by_value, float type_word) {
    entity_table_clear();
    int surface = 0;
    {
        kmrtest::UnitFile f(dir, kIn,
                            by_value ? "0 1\n0 0 0\n0 0 1\n10 0 0\n2 1 6 0\n10 0 0\n10 0 5\n"
                                     : "0 1\n0 0 0\n0 0 1\n10 0 0\n1 1 14 0\n0 1\n5\n10 0 0\n1 0 0\n0 0 1\n0 1 0\n0 0 0\n");
        lisrfa(kIn, kBlocRevolution, 0.0f, surface);
    }
    set_bloc_word(surface, 40, type_word);
    std::string saved = dir.file(by_value ? "by_value.txt" : "bloc.txt");
    EXPECT_EQ(rt::open(kSaved, saved), rt::kOk);
    ecsurf(kSaved, surface);
    (void)rt::write_list(kSaved, 1, 2);
    EXPECT_EQ(rt::close(kSaved), rt::kOk);
    return saved;
}

TEST(CompositeSaveDeath, FailuresNameTheirCause) {
    kmrtest::TempDir dir;
    // The profile type of the surface bloc and the curve that follows it
    // in the file disagree.
    std::string bloc = saved_revolution(dir, false, 27.0f);
    std::string by_value = saved_revolution(dir, true, -4.0f);
    struct Case { std::string file; const char* message; };
    const Case cases[] = {
        {bloc, "Fatal error in chsrev.*\n.*Curve type - expected 27 read 14"},
        {by_value, "Fatal error in chsrev.*\n.*Curve type - expected 4 read 6"},
    };
    for (const Case& c : cases)
        EXPECT_EXIT(
            {
                to_stderr();
                // The table as saved_revolution left it: a current surface
                // that chsurf frees first still stands in it.
                (void)rt::open(kSaved, c.file);
                int range[3];
                range[0] = range[1] = range[2] = 0;
                chsurf(kSaved, kBlocRevolution, range[0], range[1], range[2]);
            },
            ::testing::ExitedWithCode(0), c.message)
            << c.file;
    // A point record the point file cannot take.
    EXPECT_EXIT(
        {
            to_stderr();
            int ok = 0;
            oprsdt(63, dir.file("points.dat"), ok);
            ecrsdt(63, 0, 1.0f, 2.0f);
        },
        ::testing::ExitedWithCode(0), "Fatal error in ecrsdt.*\n.*Write error, rec=0");
}

} // namespace
