// qmt98a run as a process on hand-built work zones: the level list, the
// tool's Z max, the stops of the road and the files it leaves.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tests/chain/levels/support_zone.h"
#include "tests/support/temp_dir.h"

using namespace lvtest;

namespace {

// Straight sections falling from `high` at u = 0 to `low` at u = 10, one
// point per unit of u, at c = 0, 1, 2.
std::vector<Section> slopes(float high, float low) {
    // The height falls linearly, so slopes(10, 0) has height 10 - u: 10 at u = 0, 7 at u = 3 and 0
    // at u = 10. A level at height h therefore meets the section at u = 10 - h, which the crossing
    // test relies on.
    std::vector<Section> out;
    for (int c = 0; c < 3; ++c) {
        Section s{static_cast<float>(c), {}};
        for (int u = 0; u <= 10; ++u) s.points.push_back({static_cast<float>(u), high + (low - high) * static_cast<float>(u) / 10.0f});
        out.push_back(s);
    }
    return out;
}

// The list-directed record of qmt.lev: the number in 12 columns, the height
// in 15 (fixed form with 7 significant digits, 4 blanks after).
std::string lev_line(int k, const std::string& height) {
    // One blank, then the number right-aligned in 12: for k = 7 that is 12 blanks and the 7, so
    // the height starts at character 13, counted from 0. An int has at most 11 characters with its
    // sign, so the unsigned difference 12 - size cannot wrap.
    std::string number = std::to_string(k);
    return " " + std::string(12 - number.size(), ' ') + number + height;
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

struct LevelCase {
    float high, low, step, zmax;
    std::vector<std::string> heights;  // qmt.lev heights as written
};

} // namespace

TEST(Road, SteppedLevelsFromTheTopOfTheSections) {
    // From 10 by 3 the list is 10, 7, 4, 1 and ends there, without a level at 0; the next step
    // would give -2. From 10 by 4 it reaches 2 and then closes with 0, less than a full step
    // lower. Zero is written in exponent form, which takes up the trailing blanks.
    const std::vector<LevelCase> cases = {
        {10, 0, 3, 20, {"   10.00000    ", "   7.000000    ", "   4.000000    ", "   1.000000    "}},
        {10, 0, 4, 20, {"   10.00000    ", "   6.000000    ", "   2.000000    ", "  0.0000000E+00"}},
        // The tool's Z max below the top of the sections is the first level.
        {20, 0, 3, 15, {"   15.00000    ", "   12.00000    ", "   9.000000    ", "   6.000000    ", "   3.000000    ", "  0.0000000E+00"}},
    };
    for (const LevelCase& lc : cases) {
        SCOPED_TRACE(lc.step);
        Zone z;
        z.write_tool({{2, 3}, {19, lc.step}});
        z.write_sections(slopes(lc.high, lc.low), slopes(lc.high, lc.low));
        z.write_zmax(3, std::to_string(lc.zmax) + "\r\n");
        RunResult r = z.run_qmt98a();
        ASSERT_EQ(r.status, 0) << r.output;
        std::vector<std::string> want;
        for (std::size_t k = 0; k < lc.heights.size(); ++k) want.push_back(lev_line(static_cast<int>(k + 1), lc.heights[k]));
        EXPECT_EQ(lines_of(z.tmp("qmt.lev")), want);
        // A stopped run also exits with status 0, as the stop tests below show, so the missing
        // marker is what proves that this run went through.
        EXPECT_FALSE(exists(z.tmp("erreur.tmp")));
        for (const char* f : {"opt00", "usict.tmp", "zrep.tmp", "kmrfic.tmp", "dz.x", "dz.y"}) EXPECT_TRUE(exists(z.tmp(f))) << f;
        for (const char* f : {"zplat.x", "zplat.y"}) EXPECT_FALSE(exists(z.tmp(f))) << f;
    }
}

TEST(Road, ConsoleOfANormalRun) {
    Zone z;
    z.write_tool({{2, 3}, {19, 3}});
    z.write_sections(slopes(10, 0), slopes(10, 0));
    z.write_zmax(3, "20\r\n");
    RunResult r = z.run_qmt98a();
    ASSERT_EQ(r.status, 0) << r.output;
    const std::string zma = z.zone("outil3.zma");
    // The section line gives the number of sections, the top and bottom of the range, and the four
    // levels. The bar then grows once per level up to 30 stars, by 30 k / 4 rounded down: 7, 15,
    // 22 and 30.
    const std::string expected =
        "   \n"
        " Level slicing\n"
        "    \n"
        " !!! attention vous utilisez outil.zma !!!" + zma + "\n"
        "    \n"
        "    \n"
        " section  nb :     3    10.00     0.00    4\n"
        "   \n"
        "\r 10-20-30-40-50-60-70-80-90-100%\n\n"
        "\r *******\r\r ***************\r\r **********************\r\r ******************************\r\n\n";
    EXPECT_EQ(r.output.substr(0, expected.size()), expected);
    EXPECT_TRUE(contains(r.output.substr(expected.size()), " section  nb :     3    10.00     0.00    4\n"));
    EXPECT_EQ(r.output.substr(r.output.size() - 7), "      \n");
}

TEST(Road, ZmaxFileIsStoredUnderCode41AndReadFromThereNext) {
    Zone z;
    z.write_tool({{2, 3}, {19, 3}});
    z.write_sections(slopes(10, 0), slopes(10, 0));
    z.write_zmax(3, "  20.0\r\n");
    RunResult r = z.run_qmt98a();
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_TRUE(contains(r.output, "attention vous utilisez outil.zma"));
    // The run has rewritten the file, so "  20.0" comes back in another number format. The same
    // number must stand in outil3.inf, because the second run has no other source for it.
    EXPECT_EQ(kmrtest::read_file(z.zone("outil3.zma")), "    20.00000    \r\n");
    const std::string inf = kmrtest::read_file(z.zone("outil3.inf"));
    EXPECT_TRUE(contains(inf, "    20.00000       outil.zma")) << inf;

    // Without the .zma file the Z max comes from code 41, silently.
    std::remove(z.zone("outil3.zma").c_str());
    r = z.run_qmt98a();
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_FALSE(contains(r.output, "attention"));
    EXPECT_EQ(lines_of(z.tmp("qmt.lev")).size(), 4u);
}

TEST(Road, LevelFileGivesTheLevelsAndRaisesTheZmax) {
    Zone z;
    z.write_tool({{2, 3}, {9, 0.05f}, {19, 3}});
    z.write_sections(slopes(25, 0), slopes(25, 0));
    z.write_zmax(3, "25\r\n");
    // A row holds top, bottom and step: 30 down to 10 by 5 gives 30, 25, 20, 15 and 10, both ends
    // included. The top lies above the Z max of 25, which is why outil3.zma and outil3.inf are
    // expected to hold 30 afterwards.
    kmrtest::write_file(z.zone("outil3.niv"), "30 10 5\r\n");
    RunResult r = z.run_qmt98a();
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(lines_of(z.tmp("qmt.lev")),
              (std::vector<std::string>{lev_line(1, "   30.00000    "), lev_line(2, "   25.00000    "),
                                        lev_line(3, "   20.00000    "), lev_line(4, "   15.00000    "),
                                        lev_line(5, "   10.00000    ")}));
    EXPECT_EQ(kmrtest::read_file(z.zone("outil3.zma")), "    30.00000    \r\n");
    EXPECT_TRUE(contains(kmrtest::read_file(z.zone("outil3.inf")), "    30.00000       outil.zma"));
    // The top allowed with a level file is the Z max + 100.
    EXPECT_TRUE(contains(r.output, " section  nb :     3   125.00     0.00    5\n")) << r.output;
}

TEST(Road, LevelFileRowsCloserThanTheLeastGapAreDropped) {
    Zone z;
    z.write_tool({{2, 3}, {9, 0.05f}, {19, 3}});
    z.write_sections(slopes(25, 0), slopes(25, 0));
    z.write_zmax(3, "25\r\n");
    // The second row's 20.04 and 20.02 lie within 0.05 of 20: dropped.
    kmrtest::write_file(z.zone("outil3.niv"), "20 20 1\r\n20.04 20.02 0.02\r\n12 12 0\r\n");
    RunResult r = z.run_qmt98a();
    ASSERT_EQ(r.status, 0) << r.output;
    // The first row has equal ends and gives 20 alone. The last gives 12 alone although its step
    // is 0, so a zero step has to be accepted when top and bottom agree.
    EXPECT_EQ(lines_of(z.tmp("qmt.lev")),
              (std::vector<std::string>{lev_line(1, "   20.00000    "), lev_line(2, "   12.00000    ")}));
}

// A null pointer means that the file is not written at all; otherwise the text is written with a
// line end added. The checks add the leading blank and the line end to message.
struct StopCase {
    const char* name;
    float high, low, step;
    const char* zmax;       // nullptr: no Z max anywhere
    const char* level_file; // nullptr: none
    const char* message;
};

TEST(Road, StopsLeaveTheCrashMarkerAndTheLog) {
    // 100 down to 0 by 0.1 is 1000 steps, which the range check already refuses. The level file
    // 1000 0 0.1 asks for some 10,000 levels, ten times the limit in its message. In the third
    // case the sections end at 5, above 0.
    const std::vector<StopCase> cases = {
        {"range of 1000 steps", 100, 0, 0.1f, "100", nullptr, "Zmax or Zmin ?@#!"},
        {"level file of more than 1000 levels", 25, 0, 3, "25", "1000 0 0.1", "level number > 1000"},
        {"no Z max, part above 0", 15, 5, 3, nullptr, nullptr, "Zmax below Zmin: no level"},
        {"empty level file", 25, 0, 3, "25", "", "no level between Zmax and Zmin"},
    };
    for (const StopCase& sc : cases) {
        SCOPED_TRACE(sc.name);
        Zone z;
        z.write_tool({{2, 3}, {19, sc.step}});
        z.write_sections(slopes(sc.high, sc.low), slopes(sc.high, sc.low));
        if (sc.zmax) z.write_zmax(3, std::string(sc.zmax) + "\r\n");
        if (sc.level_file) kmrtest::write_file(z.zone("outil3.niv"), std::string(sc.level_file) + "\r\n");
        RunResult r = z.run_qmt98a();
        // A stop is an orderly end with status 0, so the message, the marker and the missing
        // qmt.lev are what tell it from a normal run.
        EXPECT_EQ(r.status, 0) << r.output;
        EXPECT_TRUE(contains(r.output, std::string(" ") + sc.message + "\n")) << r.output;
        EXPECT_TRUE(contains(r.output, "Stop - Program terminated.")) << r.output;
        EXPECT_TRUE(contains(kmrtest::read_file(z.tmp("kmrerror.prg")), std::string(" ") + sc.message + "\r\n"));
        EXPECT_TRUE(exists(z.tmp("erreur.tmp")));
        EXPECT_FALSE(exists(z.tmp("qmt.lev")));
    }
}

TEST(Road, MissingToolParametersStopAtTheFlatFaces) {
    Zone z;
    z.write_sections(slopes(10, 0), slopes(10, 0));
    kmrtest::write_file(z.tmp("outil.zma"), "20\r\n");
    RunResult r = z.run_qmt98a();
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_TRUE(contains(r.output, " rdata(1)=0 !\n")) << r.output;
    EXPECT_TRUE(exists(z.tmp("erreur.tmp")));
    EXPECT_FALSE(exists(z.tmp("qmt.lev")));
}

TEST(Road, SectionsWithoutMaterialStopAfterTheRangeCheck) {
    // usi.y of records 4 bytes long: its header is read, then no point.
    Bytes head;
    // The header is complete, 8 bytes with the flag 1; each record after it carries a single
    // float, too short to hold a point.
    put_f32(head, 0.0f);
    put_i32(head, 1);
    const Bytes short_records = segmented({head, rec_f({5}), rec_f({1}), rec_f({10})});
    struct Case {
        const char* name;
        bool sections;  // usi.x of slopes, usi.y of short records; else neither file
        const char* level_file;
        const char* message;
    };
    const std::vector<Case> cases = {
        // Without a level file the range from the empty direction is too
        // wide: the range check's own word.
        {"usi.y of short records", true, nullptr, "Zmax or Zmin ?@#!"},
        {"no section files", false, nullptr, "Zmax or Zmin ?@#!"},
        {"usi.y of short records, a level file", true, "20 0 5", "no material in the sections usi.x and usi.y: no level"},
        {"no section files, a level file", false, "20 0 5", "no material in the sections usi.x and usi.y: no level"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Zone z;
        z.write_tool({{2, 3}, {19, 3}});
        z.write_zmax(3, "20\r\n");
        // The two files are written one by one here so that usi.x has material while usi.y yields
        // no point. The run must stop all the same: material in one direction is not enough.
        if (c.sections) {
            write_bytes(z.tmp("usi.x"), section_file(0, slopes(10, 0)));
            write_bytes(z.tmp("usi.y"), short_records);
        }
        if (c.level_file) kmrtest::write_file(z.zone("outil3.niv"), std::string(c.level_file) + "\r\n");
        RunResult r = z.run_qmt98a();
        EXPECT_EQ(r.status, 0) << r.output;
        EXPECT_TRUE(contains(r.output, std::string(" ") + c.message + "\nStop - Program terminated.\n")) << r.output;
        EXPECT_TRUE(contains(kmrtest::read_file(z.tmp("kmrerror.prg")), std::string(" ") + c.message + "\r\n"));
        EXPECT_TRUE(exists(z.tmp("erreur.tmp")));
        EXPECT_FALSE(exists(z.tmp("qmt.lev")));
    }
}

// The earlier marker's text is echoed after " - ", which makes two blanks with the one it starts
// with. The output is compared whole, so not even the heading may appear, and the marker must keep
// its content so that it still names the earlier program.
TEST(Road, APreviousErrorStopsBeforeAnyWork) {
    Zone z;
    z.write_tool({{2, 3}, {19, 3}});
    z.write_sections(slopes(10, 0), slopes(10, 0));
    kmrtest::write_file(z.tmp("erreur.tmp"), " @(#)qmtprev\t1.0\r\n");
    RunResult r = z.run_qmt98a();
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.output,
              " A previous error has been detected. Previous program was:\n"
              " -  @(#)qmtprev\t1.0\n"
              "Stop - Program terminated.\n");
    EXPECT_FALSE(exists(z.tmp("opt00")));
    EXPECT_EQ(kmrtest::read_file(z.tmp("erreur.tmp")), " @(#)qmtprev\t1.0\r\n");
}

TEST(Road, Opt00HoldsTheOffsetAndTheCopiedParameters) {
    Zone z;
    z.write_tool({{2, 3}, {3, 0.5f}, {4, 2.5f}, {19, 3}, {58, 7}, {103, 1.25f}, {104, 4}});
    z.write_sections(slopes(10, 0), slopes(10, 0));
    z.write_zmax(3, "20\r\n");
    RunResult r = z.run_qmt98a();
    ASSERT_EQ(r.status, 0) << r.output;
    // The first value agrees with parameter 4 minus parameter 3: 2.5 - 0.5 = 2. Then follow
    // parameters 103, 104 and 58, in that order and not by number.
    EXPECT_EQ(kmrtest::read_file(z.tmp("opt00")), "    2.000000       1.250000       4.000000       7.000000    \r\n");
}

TEST(Road, StretchesAndCrossingsOfTheSections) {
    Zone z;
    z.write_tool({{2, 3}, {19, 3}});
    std::vector<Section> x = slopes(10, 0);
    x.push_back({3, {{0, 5}, {1, 5}, {2, 99999}, {3, 5}, {4, 5}}});  // a stretch broken by a gap
    z.write_sections(x, slopes(10, 0));
    z.write_zmax(3, "20\r\n");
    RunResult r = z.run_qmt98a();
    ASSERT_EQ(r.status, 0) << r.output;

    // usict.tmp: first and last point of every stretch, usi.x then usi.y.
    std::vector<Bytes> stretch;
    // A stretch is recorded as its two end points in x, y, z order. In usi.x the section's own
    // coordinate c is x and u is y; in usi.y the two change places.
    for (int c = 0; c < 3; ++c) {
        stretch.push_back(rec_f({static_cast<float>(c), 0, 10}));
        stretch.push_back(rec_f({static_cast<float>(c), 10, 0}));
    }
    for (const Bytes& b : {rec_f({3, 0, 5}), rec_f({3, 1, 5}), rec_f({3, 3, 5}), rec_f({3, 4, 5})}) stretch.push_back(b);
    for (int c = 0; c < 3; ++c) {
        stretch.push_back(rec_f({0, static_cast<float>(c), 10}));
        stretch.push_back(rec_f({10, static_cast<float>(c), 0}));
    }
    EXPECT_EQ(read_bytes(z.tmp("usict.tmp")), segmented(stretch));

    // dz.x: the header, then per level (the first raised by 0.02 over what
    // qmt.lev shows) the crossings of each section and the end record.
    const Bytes dzx = read_bytes(z.tmp("dz.x"));
    std::vector<Bytes> recs = records_of(dzx);
    ASSERT_FALSE(recs.empty());
    Bytes head = rec_f({2.0f});
    put_i32(head, 0);
    EXPECT_EQ(recs[0], head);
    // The same float goes into the level list below, so the comparison level == top holds exactly.
    const float top = 10.0f + 0.02f;
    std::vector<Crossing> want;
    for (float level : {top, 7.0f, 4.0f, 1.0f}) {
        for (int c = 0; c < 3; ++c) {
            // Kind 1 opens and kind 2 closes a span in which the section lies below the level. At
            // level 7 the slope drops below it at u = 3, and the span runs past the last point to
            // 10.02. At the top level the whole section is below, so the span also starts 0.02
            // before the first point.
            const float in = level == top ? -0.02f : (10.0f - level) / 10.0f * 10.0f;
            want.push_back({static_cast<float>(c), in, level, 1});
            want.push_back({static_cast<float>(c), 10.02f, level, 2});
        }
        if (level > 5.0f) {
            want.push_back({3, -0.02f, level, 1});
            // At the gap the crossing is interpolated towards the height 99999 and then moved 0.02
            // into the gap. For level 7 the first span ends at 1 + 2 / 99994 + 0.02, about
            // 1.02002, and the second starts at 2 + 99992 / 99994 - 0.02, about 2.97998.
            want.push_back({3, 1.0f + (level - 5.0f) / 99994.0f + 0.02f, level, 2});
            want.push_back({3, 2.0f + (level - 99999.0f) / (5.0f - 99999.0f) - 0.02f, level, 1});
            want.push_back({3, 4.02f, level, 2});
        }
        want.push_back({99999, 99999, 99999, 999});
    }
    std::vector<Crossing> got = crossings_of(dzx);
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(got[i].x, want[i].x);
        EXPECT_NEAR(got[i].y, want[i].y, 2e-6f);
        EXPECT_NEAR(got[i].z, want[i].z, 1e-6f);
        EXPECT_EQ(got[i].kind, want[i].kind);
    }
    // dz.y: the flag 1 and the crossings moved along x.
    std::vector<Bytes> recy = records_of(read_bytes(z.tmp("dz.y")));
    ASSERT_GT(recy.size(), 2u);
    EXPECT_EQ(i32_at(recy[0], 1), 1);
    EXPECT_NEAR(f32_at(recy[1], 0), -0.02f, 1e-6f);
    EXPECT_EQ(f32_at(recy[1], 1), 0.0f);
    // The direct file of the points exists, empty: no direction held more
    // than 2,000,000 points.
    EXPECT_EQ(read_bytes(z.tmp("kmrfic.tmp")).size(), 0u);
}
