// samplezone make and sample as processes: the section files' bytes against
// the framing built by hand, every store read back through the project's
// readers, and the command lines it refuses.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstdint>
#include <cstring>

#include "partbase/partbase.h"
#include "platform/recio.h"
#include "stores/frames.h"
#include "stores/toolinfo.h"
#include "stores/toolnames.h"
#include "stores/toolparams.h"
#include "stores/units.h"
#include "tests/support/temp_dir.h"
#include "tests/tools/samplezone/support_samplezone.h"
#include "tools/samplezone/internal.h"
#include "tools/samplezone/samplezone.h"

namespace sz = samplezone;

namespace {

// Bytes of the segmented framing, built from its description: byte 75
// opens the file, a record of n <= 128 bytes is  n, the bytes, n, and byte
// 130 ends the file.
std::string seg_record(const std::vector<float>& reals) {
    std::string r(1, static_cast<char>(4 * reals.size()));
    for (float f : reals) {
        char b[4];
        std::memcpy(b, &f, 4);
        r.append(b, 4);
    }
    r.push_back(static_cast<char>(4 * reals.size()));
    return r;
}
std::string seg_header(float first, std::int32_t flag) {
    std::string r = "\x08";
    char b[4];
    std::memcpy(b, &first, 4);
    r.append(b, 4);
    std::memcpy(b, &flag, 4);
    r.append(b, 4);
    r.push_back('\x08');
    return r;
}

// The records of a segmented file whose records are all short (one
// segment), each as its reals.
std::vector<std::vector<float>> seg_records(const std::string& bytes, bool& ended) {
    std::vector<std::vector<float>> out;
    ended = false;
    std::size_t at = 1;
    while (at < bytes.size()) {
        auto n = static_cast<unsigned char>(bytes[at]);
        if (n == 130 && at + 1 == bytes.size()) {
            ended = true;
            break;
        }
        std::vector<float> rec(n / 4);
        std::memcpy(rec.data(), bytes.data() + at + 1, n);
        out.push_back(rec);
        at += n + 2;
    }
    return out;
}

class Zone : public ::testing::Test {
protected:
    kmrtest::TempDir dir{"sz-zone-"};
    std::string zone() const { return dir.file("z"); }
};

TEST_F(Zone, SampleBossWritesSectionsInTheSegmentedFraming) {
    auto run = sztest::samplezone("sample boss --zone " + zone(), dir.path());
    ASSERT_EQ(run.status, 0) << run.output;
    for (const char* line : {"zone.env", "outil1.par", "tmp/outil.par", "outil1.zma", "code 41", "zone.inf",
                             "outil1.mul", "the part base", "usi.x: 121 sections", "usi.y: 81 sections"})
        EXPECT_NE(run.output.find(line), std::string::npos) << line << "\n" << run.output;

    std::string x = kmrtest::read_file(zone() + "/tmp/usi.x");
    std::string expected_start = "\x4b" + seg_header(1.0f, 0) + seg_record({0.0f}) + seg_record({0.0f, 10.0f}) +
                                 seg_record({80.0f, 10.0f}) + seg_record({99999.0f, 99999.0f});
    ASSERT_GE(x.size(), expected_start.size());
    EXPECT_EQ(x.substr(0, expected_start.size()), expected_start);
    EXPECT_EQ(static_cast<unsigned char>(x.back()), 130);
    std::string y = kmrtest::read_file(zone() + "/tmp/usi.y");
    EXPECT_EQ(y.substr(0, 12), "\x4b" + seg_header(1.0f, 1) + seg_record({0.0f}).substr(0, 1));

    // The section at x = 40 crosses the boss: a flat end of radius 5 stands
    // on its top (25) while |y - 40| <= 20, on the plate (10) elsewhere; the
    // runs keep their end points.
    bool ended = false;
    auto recs = seg_records(x, ended);
    ASSERT_TRUE(ended);
    std::size_t at = 1;  // after the header
    int section = 0;
    while (at < recs.size() && !(recs[at].size() == 1 && recs[at][0] == 40.0f)) {
        if (recs[at].size() == 1) ++section;
        ++at;
    }
    ASSERT_LT(at, recs.size());
    EXPECT_EQ(section, 40);
    const std::vector<std::vector<float>> boss_section = {
        {40}, {0, 10}, {19, 10}, {20, 25}, {60, 25}, {61, 10}, {80, 10}, {99999, 99999}};
    for (std::size_t k = 0; k < boss_section.size(); ++k) EXPECT_EQ(recs[at + k], boss_section[k]) << k;
}

TEST_F(Zone, StoresReadBackThroughTheProjectsReaders) {
    auto run = sztest::samplezone("make --part wall --tool bull --radius 4 --corner 1 --pitch 2 --step 2.5 --number 3 --zone " +
                                      zone(), dir.path());
    ASSERT_EQ(run.status, 0) << run.output;
    std::string error;
    ASSERT_TRUE(sz::enter_zone(zone(), error)) << error;

    float values[kToolParameters];
    std::vector<char> texts(static_cast<std::size_t>(kToolParameters) * 80, ' ');
    rdpar(3, values, texts.data(), 80);
    EXPECT_EQ(values[0], 1.0f);
    EXPECT_EQ(values[1], 3.0f);
    EXPECT_EQ(values[2], 1.0f);   // p3: the corner radius
    EXPECT_EQ(values[3], 4.0f);   // p4: the radius
    EXPECT_EQ(values[18], 2.5f);  // p19: the level step
    float current[kToolParameters];
    rdparc(current, texts.data(), 80);
    EXPECT_EQ(std::memcmp(values, current, sizeof values), 0);

    float scale = 0;
    zone_scale_get(scale);
    EXPECT_EQ(scale, 1.0f);

    // Code 41: the Z max list-directed, then "   outil.zma"; the highest
    // tool centre is 25 + 1, and the Z max 5 above it.
    char text[40];
    int rec = 0;
    toolinf_getf(3, rec, 41, text, sizeof text);
    ASSERT_GT(rec, 0);
    float zs = 0;
    ASSERT_EQ(rt::read_list(rt::InternalIn{std::string_view(text, sizeof text)}, zs), rt::kOk);
    EXPECT_EQ(zs, 31.0f);
    EXPECT_NE(std::string(text, sizeof text).find("   outil.zma"), std::string::npos);
    EXPECT_NE(kmrtest::read_file(zone() + "/outil3.zma").find("31.00000"), std::string::npos);

    // The frame file reads as the identity.
    EXPECT_EQ(frame_define(4, tool_path(3, ".mul").c_str()), 0);
    const FrameSlot* slot = frame_slot(4);
    ASSERT_TRUE(slot);
    EXPECT_TRUE(slot->flags & kFrameIdentity);

    // The part base: one entity per face; the flat ones (tops of the plate,
    // the wall and the island) have a flat display box; every entity has
    // face patches.
    bsmode(1);
    float head[kPartFields];
    int status = 0;
    bsread(1, head, status);
    ASSERT_EQ(status, 0);
    int count = static_cast<int>(head[0]);
    EXPECT_EQ(count, kPartHeaderRecords + 6);
    bsopenv(status);
    bsopenf(status);
    std::vector<float> flat_heights;
    int patches = 0;
    for (int n = kFirstEntityRecord; n <= count; ++n) {
        float e[kPartFields];
        bsread(n, e, status);
        ASSERT_EQ(status, 0);
        EXPECT_EQ(e[0], 1.0f);
        EXPECT_EQ(e[2], 1.0f);
        ASSERT_GT(e[7], 0);
        ASSERT_GT(e[10], 0);
        float zmin = 1e9f, zmax = -1e9f;
        for (int k = static_cast<int>(e[7]);; ++k) {
            float px, py, pz;
            bsreadv(k, px, py, pz, status);
            ASSERT_EQ(status, 0);
            if (px == kChainEnd) break;
            if (px > kBreakBound) continue;
            zmin = std::min(zmin, pz);
            zmax = std::max(zmax, pz);
        }
        if (zmax - zmin < 0.05f) flat_heights.push_back(zmax);
        // Walk the patches to their end record.
        int k = static_cast<int>(e[10]);
        for (;;) {
            float kind, b, c;
            bsreadf(k++, kind, b, c, status);
            ASSERT_EQ(status, 0);
            if (static_cast<int>(kind) == 99998) break;
            ++patches;
            ASSERT_EQ(kind, 2.0f);
            for (;;) {
                float n_points;
                bsreadf(k++, n_points, b, c, status);
                if (n_points == 0) break;
                ASSERT_EQ(n_points, 4.0f);
                float p0[3], p3[3];
                bsreadf(k, p0[0], p0[1], p0[2], status);
                bsreadf(k + 3, p3[0], p3[1], p3[2], status);
                EXPECT_EQ(std::memcmp(p0, p3, sizeof p0), 0) << "a closed triangle";
                k += 4;
            }
        }
    }
    bscloseall();
    std::sort(flat_heights.begin(), flat_heights.end());
    EXPECT_EQ(flat_heights, (std::vector<float>{5, 15, 25}));
    EXPECT_EQ(patches, 6);
    float box[6];
    bsbox(2, box);
    const float expected_box[6] = {0, 100, 0, 60, 0, 25};
    for (int k = 0; k < 6; ++k) EXPECT_EQ(box[k], expected_box[k]) << k;

    // zone.env sets the zone for a shell.
    std::string env = kmrtest::read_file(zone() + "/zone.env");
    EXPECT_NE(env.find("export KMRZONE='" + zone() + "'\n"), std::string::npos) << env;
    EXPECT_NE(env.find("export KMRTMPDIR='" + zone() + "/tmp'\n"), std::string::npos) << env;
    EXPECT_NE(env.find("export TMP='" + zone() + "/tmp'\n"), std::string::npos) << env;
}

// The hemisphere's dome is one grid patch whose points lie on the sphere.
TEST_F(Zone, TheDomeIsAGridPatchOnTheSphere) {
    ASSERT_EQ(sztest::samplezone("sample hemisphere --zone " + zone(), dir.path()).status, 0);
    std::string error;
    ASSERT_TRUE(sz::enter_zone(zone(), error)) << error;
    bsmode(1);
    float head[kPartFields];
    int status = 0;
    bsread(1, head, status);
    ASSERT_EQ(status, 0);
    bsopenf(status);
    ASSERT_EQ(status, 0);
    int grids = 0;
    for (int n = kFirstEntityRecord; n <= static_cast<int>(head[0]); ++n) {
        float e[kPartFields];
        bsread(n, e, status);
        int k = static_cast<int>(e[10]);
        float kind, b, c;
        bsreadf(k, kind, b, c, status);
        if (kind != 1.0f) continue;
        ++grids;
        float nu, nv;
        bsreadf(k + 1, nu, nv, c, status);
        EXPECT_LE(nu, 200);
        EXPECT_LE(nv, 200);
        EXPECT_GT(nu * nv, 100);
        for (int p = 0; p < static_cast<int>(nu * nv); ++p) {
            float x, y, z;
            bsreadf(k + 2 + p, x, y, z, status);
            ASSERT_EQ(status, 0);
            EXPECT_NEAR(std::sqrt((x - 50) * (x - 50) + (y - 50) * (y - 50) + (z - 5) * (z - 5)), 30, 1e-4);
            EXPECT_GE(z, 5);
        }
        float end;
        bsreadf(k + 2 + static_cast<int>(nu * nv), end, b, c, status);
        EXPECT_EQ(end, kChainEnd);
    }
    bscloseall();
    EXPECT_EQ(grids, 1);
}

// A mesh that holds the analytic part exactly gives the same sections
// (the same records, the heights to rounding) and the same flat faces.
TEST_F(Zone, AnStlOfTheWallGivesTheAnalyticSections) {
    ASSERT_EQ(sztest::samplezone("stl --part wall --chord 0.1 --out " + dir.file("wall.stl"), dir.path()).status, 0);
    auto a = sztest::samplezone("make --part wall --tool ball --radius 3 --pitch 1 --zone " + dir.file("a"), dir.path());
    auto m = sztest::samplezone("make --part wall.stl --tool ball --radius 3 --pitch 1 --zone " + dir.file("m"),
                                dir.path());
    ASSERT_EQ(a.status, 0) << a.output;
    ASSERT_EQ(m.status, 0) << m.output;
    for (const char* name : {"tmp/usi.x", "tmp/usi.y"}) {
        bool ended_a = false, ended_m = false;
        auto ra = seg_records(kmrtest::read_file(dir.file("a/") + name), ended_a);
        auto rm = seg_records(kmrtest::read_file(dir.file("m/") + name), ended_m);
        ASSERT_TRUE(ended_a && ended_m);
        ASSERT_EQ(ra.size(), rm.size()) << name;
        for (std::size_t k = 0; k < ra.size(); ++k) {
            ASSERT_EQ(ra[k].size(), rm[k].size()) << name << " record " << k;
            for (std::size_t v = 0; v < ra[k].size(); ++v) EXPECT_NEAR(ra[k][v], rm[k][v], 1e-4) << name << " " << k;
        }
    }
    EXPECT_NE(m.output.find("(3 flat)"), std::string::npos) << m.output;
    EXPECT_NE(kmrtest::read_file(dir.file("m/samplezone.cfg")).find("part " + dir.file("wall.stl")), std::string::npos);
}

TEST_F(Zone, CommandLinesItRefuses) {
    struct Case {
        std::string args;
        int status;
        const char* message;
    };
    std::string z = " --zone " + zone();
    const Case cases[] = {
        {"", 2, "no sub-command"},
        {"frobnicate", 2, "unknown sub-command 'frobnicate'"},
        {"make --part boss --tool bull --radius 5" + z, 2, "a bull-nose needs --corner"},
        {"make --part boss --tool drill --radius 5" + z, 2, "unknown tool 'drill'"},
        {"make --part boss --tool flat --radius x" + z, 2, "--radius takes a number, not 'x'"},
        {"make --part boss --tool flat --radius 5 --colour red" + z, 2, "unknown option --colour"},
        {"make --part boss --tool flat" + z, 2, "make needs --part, --tool, --radius and --zone"},
        {"make --part boss --tool flat --radius 5 --zone", 2, "option --zone needs a value"},
        {"sample nope" + z, 2, "unknown sample 'nope'"},
        {"make --part boss --tool bull --radius 5 --corner 6" + z, 1, "corner radius above 0 and below the radius"},
        {"make --part boss --tool flat --radius 0" + z, 1, "the tool radius must lie above 0"},
        {"make --part nope --tool flat --radius 5" + z, 1, "unknown part 'nope'"},
        {"make --part missing.stl --tool flat --radius 5" + z, 1, "cannot open STL file"},
        {"make --part boss --tool flat --radius 5 --pitch 0.001" + z, 1, "the pitch must be at least 0.01"},
        {"make --part boss --tool flat --radius 5 --step 0" + z, 1, "the level step must be at least 0.1"},
        {"make --part boss --tool flat --radius 5 --pitch 0.011" + z, 1, "at most 10000 per direction"},
        {"pieces" + z, 1, "no samplezone.cfg"},
        {"make --part boss --tool flat --radius 5 --scale 0" + z, 1, "the scale must lie above 0"},
        {"make --part boss --tool flat --radius 5 --margin -1" + z, 1, "the margin must lie in 0 to 1000"},
        {"stl --part boss --chord 0 --out x.stl", 2, "--chord must be above 0"},
        {"stl --part boss.stl --chord 1 --out x.stl", 2, "stl takes an analytic part"},
    };
    for (const Case& c : cases) {
        auto run = sztest::samplezone(c.args, dir.path());
        EXPECT_EQ(run.status, c.status) << c.args << "\n" << run.output;
        EXPECT_NE(run.output.find(c.message), std::string::npos) << c.args << "\n" << run.output;
        EXPECT_NE(run.output.find("samplezone: "), std::string::npos) << c.args;
    }
    // None of the refusals made the zone.
    EXPECT_TRUE(kmrtest::read_file(zone() + "/zone.env").empty());
}

// A level file and a Z max kept in its file only: the two inputs of the
// level slicing stage's other roads.
TEST_F(Zone, LevelFileAndZmaxFileOnly) {
    auto run = sztest::samplezone("make --part boss --tool flat --radius 5 --levels \"30 10 5;8 2 2\" --zmax-file-only --zone " +
                                      zone(), dir.path());
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("outil1.niv: 2 rows"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("no code 41"), std::string::npos) << run.output;
    EXPECT_TRUE(kmrtest::read_file(zone() + "/outil1.inf").empty());
    std::string niv = kmrtest::read_file(zone() + "/outil1.niv");
    EXPECT_EQ(niv, "    30.00000       10.00000       5.000000    \r\n    8.000000       2.000000       2.000000    \r\n");
    EXPECT_NE(kmrtest::read_file(zone() + "/samplezone.cfg").find("levels 30 10 5;8 2 2\n"), std::string::npos);
    run = sztest::samplezone("make --part boss --tool flat --radius 5 --levels \"30 10\" --zone " + dir.file("bad"),
                             dir.path());
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.output.find("--levels takes rows of three numbers"), std::string::npos) << run.output;
}

TEST_F(Zone, AScaledPartGivesALargerZone) {
    auto run = sztest::samplezone("make --part boss --scale 2 --tool flat --radius 5 --zone " + zone(), dir.path());
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("usi.x: 241 sections"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("code 41 (Z max 55)"), std::string::npos) << run.output;
    sz::ZoneSpec zone_spec;
    std::string error;
    ASSERT_TRUE(sz::read_zone_spec(zone(), zone_spec, error)) << error;
    EXPECT_EQ(zone_spec.scale, 2.0);
    EXPECT_EQ(zone_spec.part, "boss");
}

// Sections beyond the part: 99999 where the cutter touches nothing, runs of
// it kept as their end points like any other.
TEST_F(Zone, AMarginGivesPointsWithoutMaterial) {
    auto run = sztest::samplezone("make --part boss --tool flat --radius 5 --margin 8 --zone " + zone(), dir.path());
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("usi.x: 137 sections"), std::string::npos) << run.output;
    bool ended = false;
    auto recs = seg_records(kmrtest::read_file(zone() + "/tmp/usi.x"), ended);
    ASSERT_TRUE(ended);
    // x = -8: nothing within 5; x = -3: the plate's top from y = -3 to 83,
    // with no material at y = -8 to -6 and 86 to 88.
    const std::vector<std::vector<float>> first = {{-8}, {-8, 99999}, {88, 99999}, {99999, 99999}};
    for (std::size_t k = 0; k < first.size(); ++k) EXPECT_EQ(recs[1 + k], first[k]) << k;
    std::size_t at = 1;
    while (at < recs.size() && recs[at] != std::vector<float>{-3}) ++at;
    ASSERT_LT(at, recs.size());
    const std::vector<std::vector<float>> near = {{-3}, {-8, 99999}, {-5, 99999}, {-4, 10}, {84, 10}, {85, 99999}, {88, 99999}, {99999, 99999}};
    for (std::size_t k = 0; k < near.size(); ++k) EXPECT_EQ(recs[at + k], near[k]) << k;
}

// The road of the chain's first stage on a sample: qmt98a runs in the zone
// as a package run would (the zone's environment), then the pieces follow
// its levels. Skipped where qmt98a is not built.
TEST_F(Zone, QmtLevelsOfASampleGetTheirPieces) {
    const std::string qmt98a = KMR_BUILD_DIR "/chain/levels/qmt98a";
    if (kmrtest::read_file(qmt98a).empty()) GTEST_SKIP() << "no qmt98a in the build";
    for (const char* sample : {"boss", "hemisphere", "wall"}) {
        std::string z = dir.file(sample);
        ASSERT_EQ(sztest::samplezone(std::string("sample ") + sample + " --zone " + z, dir.path()).status, 0);
        std::string cmd = "cd '" + z + "' && . ./zone.env && '" + qmt98a + "' > qmt98a.log 2>&1";
        ASSERT_EQ(std::system(cmd.c_str()), 0) << kmrtest::read_file(z + "/qmt98a.log");
        // The stage's title comes from the zone's label file.
        const std::string log = kmrtest::read_file(z + "/qmt98a.log");
        EXPECT_NE(log.find("\n Roughing by levels: the machining levels of the part\n"), std::string::npos) << log;
        EXPECT_EQ(log.find("No text in file"), std::string::npos) << log;
        ASSERT_FALSE(kmrtest::read_file(z + "/tmp/qmt.lev").empty()) << sample;
        auto run = sztest::samplezone("pieces --zone " + z, dir.path());
        EXPECT_EQ(run.status, 0) << sample << "\n" << run.output;
        EXPECT_EQ(sz::check_pieces(z), "") << sample;
    }
}

// The installation's label files: line 68 of textg, the texte lines of the
// tool parameters in "(A70,I2)" records, and those labels in the tool's
// parameter file.
TEST_F(Zone, LabelFilesOfTheInstallation) {
    ASSERT_EQ(sztest::samplezone("sample boss --zone " + zone(), dir.path()).status, 0);
    std::string textg;
    for (int k = 1; k < 68; ++k) textg += "\r\n";
    EXPECT_EQ(kmrtest::read_file(zone() + "/home/txt/textg.en"),
              textg + "Roughing by levels: the machining levels of the part\r\n");
    const std::string texte = kmrtest::read_file(zone() + "/home/txt/texte.en");
    std::string line70 = "Corner radius of the tool";
    line70 += std::string(70 - line70.size(), ' ') + "25\r\n";
    std::string first69;
    for (int k = 1; k < 70; ++k) first69 += "\r\n";
    EXPECT_EQ(texte.substr(0, first69.size() + line70.size()), first69 + line70);
    const std::string par = kmrtest::read_file(zone() + "/outil1.par");
    for (const char* line : {"       0.00000   :   3 Corner radius of the tool\r\n",
                             "       5.00000   :   4 Radius of the tool\r\n",
                             "       3.00000   :  19 Step between levels\r\n"})
        EXPECT_NE(par.find(line), std::string::npos) << line << par;
}

// A zone made again over an earlier one: the earlier run's files are gone
// and the tool's store holds the new Z max alone.
TEST_F(Zone, AZoneMadeAgainStartsClean) {
    ASSERT_EQ(sztest::samplezone("sample boss --zone " + zone(), dir.path()).status, 0);
    kmrtest::write_file(zone() + "/tmp/qmt.lev", "1 25.0\n");
    kmrtest::write_file(zone() + "/tmp/erreur.tmp", "qmt98a");
    auto run = sztest::samplezone("make --part plate --tool flat --radius 5 --levels \"9 1 2\" --zone " + zone(), dir.path());
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_TRUE(kmrtest::read_file(zone() + "/tmp/qmt.lev").empty());
    EXPECT_TRUE(kmrtest::read_file(zone() + "/tmp/erreur.tmp").empty());
    ASSERT_EQ(sztest::samplezone("make --part plate --tool flat --radius 5 --zone " + zone(), dir.path()).status, 0);
    EXPECT_TRUE(kmrtest::read_file(zone() + "/outil1.niv").empty());
    std::string error;
    ASSERT_TRUE(sz::enter_zone(zone(), error)) << error;
    char text[40];
    int rec = 0;
    toolinf_getf(1, rec, 41, text, sizeof text);
    float zs = 0;
    ASSERT_EQ(rt::read_list(rt::InternalIn{std::string_view(text, sizeof text)}, zs), rt::kOk);
    EXPECT_EQ(zs, 15.0f);  // the plate's top 10, and 5 above
    toolinf_next(1, rec, 41);
    EXPECT_LE(rec, 0) << "a second code 41";
}

// A zone whose name holds blanks, quotes and parentheses: zone.env still
// gives the shell the name as it is.
TEST_F(Zone, ZoneEnvQuotesTheZonesName) {
    std::string odd = dir.file("a b'c (x)");
    auto run = sztest::samplezone("sample boss --zone \"" + odd + "\"", dir.path());
    ASSERT_EQ(run.status, 0) << run.output;
    std::string out = dir.file("value");
    std::string cmd = "cd \"" + odd + "\" && . ./zone.env && printf '%s|%s' \"$KMRZONE\" \"$KMRTMPDIR\" > '" + out + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    EXPECT_EQ(kmrtest::read_file(out), odd + "|" + odd + "/tmp");
    // The package expands "$" and "?" in every file name, so a zone named
    // with them is refused.
    for (const char* name : {"z$HOME", "z?TXT"}) {
        run = sztest::samplezone(std::string("sample boss --zone '") + dir.file(name) + "'", dir.path());
        EXPECT_EQ(run.status, 1) << name;
        EXPECT_NE(run.output.find("must not hold"), std::string::npos) << run.output;
    }
}

TEST(ZoneHelp, HelpPrintsTheUsage) {
    auto run = sztest::samplezone("help");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.output.rfind("usage: samplezone make", 0), 0u) << run.output;
}

TEST(ZoneDrop, TheDropCommandPrintsTheHeight) {
    auto run = sztest::samplezone("drop --part boss --tool ball --radius 5 --at 58,40");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.output, "24.000000\n");
    run = sztest::samplezone("drop --part boss --tool flat --radius 5 --at -6,40");
    EXPECT_EQ(run.output, "no contact\n");
}

}  // namespace
