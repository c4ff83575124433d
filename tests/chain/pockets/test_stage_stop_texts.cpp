// qmt98b's stops in steps 2 to 7 as a process on hand-built zones: the
// console text of each stop, exit status 0, the crash marker left for the
// next program (without qmt98b's name, which step 1 gives the program-name
// buffer only after the marker was written), and the steps not run.
#include "tests/chain/pockets/test_step7_zone.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>

#include "chain/pockets/plane_passes.h"

using namespace steptest;

namespace {

// The table test fills a new zone per case, runs the program through the shell and compares its
// whole console output with the progress lines up to the stopping step plus the text of the stop.
// A step too many, a step too few or a stray message therefore fails the case. The other two tests
// cover what this comparison cannot: the copy of a stop's text in the error log, and a stop
// reached by calling its function directly in a child process.
struct StageRun {
    int status = -1;
    std::string out;
};

StageRun run_qmt98b(const StepZone& zone) {
    // env -i drops the caller's environment, so the program sees these four variables only and a
    // developer's own settings cannot change the result.
    const std::string env = "env -i PATH=/usr/bin:/bin KMRTMPDIR=" + zone.tmp("") + " KMRHOME=" + zone.path() +
                            " ENVPATH=" + zone.path() + "/cfg";
    const int rc = std::system(("cd " + zone.path() + " && " + env + " " + KMR_BUILD_DIR +
                                "/chain/pockets/qmt98b > " + zone.path() + "/run.out 2>&1")
                                   .c_str());
    StageRun r;
    // system returns a wait status with the exit code in bits 8 to 15: 256 becomes 1. A result of
    // -1 means no child could be started and is kept, so it cannot pass for an exit status of 0.
    r.status = rc == -1 ? -1 : (rc >> 8) & 0xff;
    r.out = kmrtest::read_file(zone.path() + "/run.out");
    return r;
}

std::string progress(int step) {
    return " Calculation in progress ...    " + std::to_string(step) + " of 7   \n";
}

// The options of a run; A1 0 leaves out the bull-nose rebuild of step 2.
void options(const StepZone& zone, float a1) {
    char buf[64];
    std::snprintf(buf, sizeof buf, " %.1f 2.5 0.0 0.0\r\n", a1);
    zone.write("opt00", buf);
    zone.write("opt01", " 1.0 0.01 2 0\r\n");
    zone.write("opt02", " 5.0 0 0 3.0 0.0\r\n");
    // One level at height 20. The cases pass the same 20 to write_pieces, and sections_along_y
    // writes it as z, so a change here has to be made there too.
    zone.write("qmt.lev", " 1 20.0\r\n");
    zone.write("dz.x", segmented_bytes({}));
    zone.write("dz.y", segmented_bytes({}));
}

// usict.tmp of sections along y only, every 1 over 0..120, from y0(x) to 80.
void sections_along_y(const StepZone& zone, const std::function<float(int)>& y0) {
    // Each x gives two records, the lower and the upper end of its section, 242 in all.
    std::vector<Record> r;
    for (int x = 0; x <= 120; ++x) {
        r.push_back(Record().f(float(x)).f(y0(x)).f(20));
        r.push_back(Record().f(float(x)).f(80).f(20));
    }
    zone.write_records("usict.tmp", r);
}

struct StopCase {
    const char* name;
    std::function<void(const StepZone&)> zone;
    int last_step;          // the step that stops
    const char* console;    // what follows its progress line
};

TEST(StageStopTexts, EachStopPrintsItsTextAndLeavesTheMarker) {
    const Loop stock = rectangle(0, 0, 120, 80, true);
    const StopCase cases[] = {
        {"more than 500 islands to offset in the bull-nose rebuild",
         [&](const StepZone& z) {
             options(z, 2.5f);
             std::vector<Loop> level{stock};
             // 26 * 20 = 520 islands, just over the limit of 500. Each is 1.5 square with gaps of
             // 2.9 in x and 2.3 in y, and the last ends at 114.5, 76.7, so all lie apart and
             // inside the 120 by 80 stock.
             for (int i = 0; i < 26; ++i)
                 for (int j = 0; j < 20; ++j)
                     level.push_back(rectangle(3 + 4.4f * i, 3 + 3.8f * j, 4.5f + 4.4f * i, 4.5f + 3.8f * j, false));
             write_pieces(z, {level}, {20.0f});
             write_sections(z);
         },
         2, "bug_qmt98b_2\n"},
        {"an outer contour of the part that does not close",
         [&](const StepZone& z) {
             options(z, 2.5f);
             write_pieces(z, {{stock}}, {20.0f});
             // The lower ends alternate between y = 0 and y = 1, which puts neighbours about 1.41
             // apart instead of 1.
             sections_along_y(z, [](int x) { return float(x % 2); });
         },
         4, "bug_qmt98b_2b\n"},
        {"a pocket outline too fine to be offset",
         [&](const StepZone& z) {
             options(z, 0.0f);
             Loop star;
             // The radius jumps by 0.5 between points that are only about 0.008 apart along the
             // circle, so the outline is all needle-thin teeth.
             for (int i = 0; i < 16000; ++i) {
                 const float a = 2 * kPi * i / 16000, r = i % 2 ? 20.5f : 20.0f;
                 star.push_back({60 + r * std::cos(a), 40 + r * std::sin(a)});
             }
             write_pieces(z, {{stock, rectangle(10, 5, 110, 75, false), star}}, {20.0f});
             write_sections(z);
         },
         4, " error in subroutine fit\nStop - Program terminated.\n"},
        {"two pockets each within the other's box and holding its inner point",
         [&](const StepZone& z) {
             options(z, 0.0f);
             // The last two rectangles nearly coincide, but neither strictly holds the other: the
             // second reaches 0.5 further left and right, the first 0.5 further up.
             write_pieces(z,
                          {{stock, rectangle(5, 5, 115, 75, false), rectangle(20, 20, 60, 60, true),
                            rectangle(19.5f, 20, 60.5f, 59.5f, true)}},
                          {20.0f});
             write_sections(z);
         },
         5, " bug qmt98b-3\nStop - Program terminated.\n"},
        {"an outer contour of the part that is a line",
         [&](const StepZone& z) {
             options(z, 2.5f);
             write_pieces(z, {{stock}}, {20.0f});
             // Constant lower ends lie on the straight line y = 0. The run gets past the stop in
             // step 4 that the zigzag ends cause and fails only in step 7.
             sections_along_y(z, [](int) { return 0.0f; });
         },
         7, "bug_qmt98b_5\n"},
    };
    for (const StopCase& c : cases) {
        SCOPED_TRACE(c.name);
        StepZone zone;
        c.zone(zone);
        const StageRun r = run_qmt98b(zone);
        EXPECT_EQ(r.status, 0);
        std::string expected = "       \n";
        for (int step = 1; step <= c.last_step; ++step) expected += progress(step);
        EXPECT_EQ(r.out, expected + c.console);
        EXPECT_EQ(zone.read("erreur.tmp"), " \r\n");
    }
}

TEST(StageStopTexts, ANoteOfTheStopWithoutTextGoesToTheErrorLog) {
    StepZone zone;
    options(zone, 0.0f);
    write_pieces(zone,
                 {{rectangle(0, 0, 120, 80, true), rectangle(5, 5, 115, 75, false), rectangle(20, 20, 60, 60, true),
                   rectangle(19.5f, 20, 60.5f, 59.5f, true)}},
                 {20.0f});
    write_sections(zone);
    (void)run_qmt98b(zone);
    // Only the text is searched for, so whatever else the log holds around it does not matter.
    EXPECT_NE(zone.read("kmrerror.prg").find("bug qmt98b-3"), std::string::npos);
}

TEST(StageStopTextsDeathTest, MoreThan300NodesPrintTheirText) {
    // The bridging hands the shortest path 300 nodes at most, so only a
    // direct call reaches this stop.
    std::vector<Point2> nodes(301, Point2{0, 0});
    std::vector<int> path;
    float length = 0;
    // EXPECT_EXIT matches only what the child writes to stderr, so stdout is reopened onto it
    // first. The anchored pattern allows no other output, and 301 nodes is the smallest count over
    // the limit.
    EXPECT_EXIT(
        {
            (void)std::freopen("/dev/stderr", "a", stdout);
            shortest_link_path(1.0f, 2.0f, 301, nodes, path, length);
        },
        ::testing::ExitedWithCode(0), "^ n > 300\n$");
}

} // namespace
