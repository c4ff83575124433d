// The stage's frame: name builders, option readers, the level list, and the
// road as a process (console lines, trace pauses, crash marker).
#include "chain/pockets/frame.h"
#include "tests/chain/pockets/support_stage.h"

#include "platform/recio.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

using namespace stagetest;

namespace {

// Takes the full width of the field, trailing blanks included, so leftovers of an earlier name
// would show in a comparison.
std::string text(const NameField& f) { return std::string(f.data(), f.size()); }
// The name must not be longer than the field: the unsigned difference would wrap round and the
// string constructor would throw.
std::string padded(const std::string& s) { return s + std::string(kNameFieldLength - s.size(), ' '); }

TEST(NameBuilders, LevelAndPlanNamesTakeOneToThreeDigits) {
    struct Case {
        int k;
        const char* niv;
        const char* plan;
    } cases[] = {{1, "niv1.tmp", "plan1.tmp"},
                 {9, "niv9.tmp", "plan9.tmp"},
                 {10, "niv10.tmp", "plan10.tmp"},
                 {99, "niv99.tmp", "plan99.tmp"},
                 {100, "niv100.tmp", "plan100.tmp"},
                 {999, "niv999.tmp", "plan999.tmp"}};
    for (const Case& c : cases) {
        NameField f = blank_name_field();
        niv_file_name(c.k, f);
        EXPECT_EQ(text(f), padded(c.niv)) << c.k;
        f = blank_name_field();
        plan_file_name(c.k, f);
        EXPECT_EQ(text(f), padded(c.plan)) << c.k;
    }
    // Paths, unlike fields, carry no padding, and $TMP stays in them as written.
    EXPECT_EQ(niv_path(12), "$TMP/niv12.tmp");
    EXPECT_EQ(plan_path(3), "$TMP/plan3.tmp");
}

TEST(NameBuilders, LevelOutsideOneTo999LeavesTheFieldAsItWas) {
    // Outside 1 to 999 neither builder touches the field, so a reused field still holds the
    // previous name, here niv7.tmp even after the call for a plan name. A caller that needs to
    // notice this must start from a blank field.
    for (int k : {0, -1, 1000, 12345}) {
        NameField f = blank_name_field();
        niv_file_name(7, f);
        niv_file_name(k, f);
        EXPECT_EQ(text(f), padded("niv7.tmp")) << k;
        plan_file_name(k, f);
        EXPECT_EQ(text(f), padded("niv7.tmp")) << k;
    }
}

TEST(NameBuilders, PocketNames) {
    struct Case {
        int k, j;
        const char* name;
    } cases[] = {{1, 1, "pm1.1"},       {1, 10, "pm1.10"},   {12, 3, "pm12.3"},   {12, 34, "pm12.34"},
                 {100, 5, "pm100.5"},   {999, 99, "pm999.99"}, {1, 100, "pm1.**"}, {1000, 1, "pm***.1"}};
    for (const Case& c : cases) {
        NameField f = blank_name_field();
        // Numbers too wide for their place do not leave the field alone as the level names do: a
        // level over 999 becomes *** and a pocket over 99 becomes **, each without affecting the
        // other part.
        pocket_file_name(c.k, c.j, f);
        EXPECT_EQ(text(f), padded(c.name)) << c.k << "." << c.j;
    }
    EXPECT_EQ(pocket_path(4, 2), "$TMP/pm4.2");
}

TEST(OptionFiles, ReadersTakeTheListedValues) {
    StageZone zone;
    // Blanks, commas and line ends all separate values, and a list may go on over several lines:
    // i1 and i4 come from the second line here.
    zone.write("opt00", " 2.5 3.0 0.25 7.0\r\n");
    zone.write("opt01", "1.5, 0.015\n 3 4\n");
    zone.write("opt02", "6.0 1 2 4.5 0.3\n");
    Opt00Values a;
    ASSERT_TRUE(read_opt00(a));
    EXPECT_FLOAT_EQ(a.a1, 2.5f);
    EXPECT_FLOAT_EQ(a.a2, 3.0f);
    EXPECT_FLOAT_EQ(a.a3, 0.25f);
    EXPECT_FLOAT_EQ(a.a4, 7.0f);
    Opt01Values o;
    ASSERT_TRUE(read_opt01(o));
    EXPECT_FLOAT_EQ(o.r1, 1.5f);
    EXPECT_FLOAT_EQ(o.r2, 0.015f);
    EXPECT_EQ(o.i1, 3);
    EXPECT_EQ(o.i4, 4);
    Opt02Values t;
    ASSERT_TRUE(read_opt02(t));
    EXPECT_FLOAT_EQ(t.r, 6.0f);
    EXPECT_EQ(t.i2, 1);
    EXPECT_EQ(t.i3, 2);
    EXPECT_FLOAT_EQ(t.b, 4.5f);
    EXPECT_FLOAT_EQ(t.v5, 0.3f);
    EXPECT_FLOAT_EQ(read_a1(), 2.5f);
    EXPECT_FLOAT_EQ(read_r1(), 1.5f);
}

TEST(OptionFiles, MissingOrShortFilesLeaveZeros) {
    StageZone zone;
    Opt01Values o;
    // The value set beforehand shows that a failed read clears the structure and does not just
    // leave it untouched.
    o.r1 = 5.0f;
    EXPECT_FALSE(read_opt01(o));
    EXPECT_EQ(o.r1, 0.0f);
    // The result for a missing file equals the one for a file that holds 0, so a caller cannot
    // tell the two apart by the value.
    EXPECT_EQ(read_a1(), 0.0f);
    zone.write("opt02", "6.0 1\n");
    Opt02Values t;
    // A short file still counts as read: the values present are kept and the rest are 0, so a true
    // result does not mean that the list was complete.
    ASSERT_TRUE(read_opt02(t));
    EXPECT_FLOAT_EQ(t.r, 6.0f);
    EXPECT_EQ(t.i2, 1);
    EXPECT_EQ(t.b, 0.0f);
}

TEST(LevelList, HeightsStoredUnderTheirNumbersAndTheLastNumberCounts) {
    StageZone zone;
    zone.write("qmt.lev", "           1   10.00000    \r\n           2   5.000000    \r\n 4 -2.5\n");
    LevelList l = read_level_list();
    // Three lines are read, but last_k is 4: it is the number on the last line and not the count
    // of levels.
    EXPECT_EQ(l.last_k, 4);
    EXPECT_FLOAT_EQ(l.height(1), 10.0f);
    EXPECT_FLOAT_EQ(l.height(2), 5.0f);
    // Level 3 is skipped in the list and level 5 lies beyond it; both give 0, so a height of 0
    // does not prove that a level was listed.
    EXPECT_FLOAT_EQ(l.height(3), 0.0f);
    EXPECT_FLOAT_EQ(l.height(4), -2.5f);
    EXPECT_FLOAT_EQ(l.height(5), 0.0f);
}

TEST(LevelList, MissingFileHasNoLevels) {
    StageZone zone;
    EXPECT_EQ(read_level_list().last_k, 0);
}

TEST(StaleFiles, LevelPlanAndPocketFilesOfAnEarlierRunAreRemoved) {
    StageZone zone;
    for (const char* n : {"niv1.tmp", "niv12.tmp", "plan3.tmp", "pm1.1", "pm10.12"}) zone.write(n, "x");
    // Near misses that must survive: letters or nothing where a number belongs, something after
    // the .tmp, and files of other kinds. The pattern has to fit the whole name.
    for (const char* n : {"nivx.tmp", "planA.tmp", "pm.1", "qmt.lev", "opt01", "pmx.2", "plan1.tmp.bak"})
        zone.write(n, "keep");
    remove_stale_level_files();
    for (const char* n : {"niv1.tmp", "niv12.tmp", "plan3.tmp", "pm1.1", "pm10.12"}) EXPECT_FALSE(exists(zone.tmp(n))) << n;
    for (const char* n : {"nivx.tmp", "planA.tmp", "pm.1", "qmt.lev", "opt01", "pmx.2", "plan1.tmp.bak"})
        EXPECT_TRUE(exists(zone.tmp(n))) << n;
}

// ----------------------------------------------------------- the road

const char* const kProgress[] = {
    " Calculation in progress ...    1 of 7   ", " Calculation in progress ...    2 of 7   ",
    " Calculation in progress ...    3 of 7   ", " Calculation in progress ...    4 of 7   ",
    " Calculation in progress ...    5 of 7   ", " Calculation in progress ...    6 of 7   ",
    " Calculation in progress ...    7 of 7   "};

// Compared both as a whole output line and as a part of the output, so it must match the program's
// text exactly.
const char kPause[] = "Pause - Please enter a blank line (to continue) or a DOS command.";

TEST(StageRoad, ProgressLineIs41Characters) {
    // The count includes the leading blank and the three trailing ones. The tests below compare
    // whole lines, so those blanks matter there too.
    EXPECT_EQ(std::string(kProgress[0]).size(), 41u);
}

TEST(StageRoad, WithoutKmrconTabTheRunStopsAfterLineOneAndKeepsTheMarker) {
    StageZone zone;
    zone.opt01(1.0f, 0.01f, 1);
    RunResult r = run_qmt98b(zone);
    // A stop of this kind also ends with status 0. What tells it from a normal run is the
    // erreur.tmp left behind.
    EXPECT_EQ(r.status, 0);
    std::vector<std::string> out = lines(r.out);
    ASSERT_EQ(out.size(), 4u) << r.out;
    EXPECT_EQ(out[0], "       ");
    EXPECT_EQ(out[1], kProgress[0]);
    EXPECT_EQ(out[2], " kmrcon.tab ???");
    EXPECT_EQ(out[3], "Stop - Program terminated.");
    ASSERT_TRUE(exists(zone.tmp("erreur.tmp")));
    // The marker was written before step 1 named the program.
    EXPECT_EQ(kmrtest::read_file(zone.tmp("erreur.tmp")).find("qmt98b"), std::string::npos);
    EXPECT_NE(kmrtest::read_file(zone.tmp("kmrerror.prg")).find("kmrcon.tab ???"), std::string::npos);
    // The stop falls between two files of step 1: residu.tnp has been created by then, plan1.tmp
    // has not.
    EXPECT_TRUE(exists(zone.tmp("residu.tnp")));
    EXPECT_FALSE(exists(zone.tmp("plan1.tmp")));
}

TEST(StageRoad, MissingOpt01IsNotedAndStops) {
    StageZone zone;
    // The point and table files are supplied, so opt01 is the input whose absence stops the run.
    zone.pieces({{0, 0}}, {});
    RunResult r = run_qmt98b(zone);
    EXPECT_EQ(r.status, 0);
    std::vector<std::string> out = lines(r.out);
    ASSERT_GE(out.size(), 2u);
    EXPECT_EQ(out[out.size() - 2], " opt01 not exist.");
    EXPECT_EQ(out.back(), "Stop - Program terminated.");
    EXPECT_TRUE(exists(zone.tmp("erreur.tmp")));
}

TEST(StageRoad, MarkerOfAFailedPredecessorStopsTheRun) {
    StageZone zone;
    zone.write("erreur.tmp", " qmt98a\r\n");
    RunResult r = run_qmt98b(zone);
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("A previous error has been detected."), std::string::npos) << r.out;
    // The marker is checked before any step starts, so not even the first progress line appears.
    EXPECT_EQ(r.out.find("Calculation in progress"), std::string::npos);
}

// The zone of a normal run of steps 1 to 3: one square level and a
// rectangle of sections.
void square_run_zone(const StageZone& zone) {
    zone.opt01(2.0f, 0.01f, 1);
    zone.opt00(0.0f);
    zone.levels({5.0f});
    std::vector<std::vector<float>> pts;
    // The first side has 11 points and the others 10 each, because their loops start at 1 and skip
    // the shared corner. That makes the 41 of the table row, with the last point back at (0, 0).
    for (int i = 0; i <= 10; ++i) pts.push_back({static_cast<float>(2 * i), 0.0f, 5.0f});
    for (int i = 1; i <= 10; ++i) pts.push_back({20.0f, static_cast<float>(2 * i), 5.0f});
    for (int i = 1; i <= 10; ++i) pts.push_back({20.0f - 2 * i, 20.0f, 5.0f});
    for (int i = 1; i <= 10; ++i) pts.push_back({0.0f, 20.0f - 2 * i, 5.0f});
    zone.pieces(pts, {{1, 41, 1, 1}});
    std::vector<std::vector<float>> usict;
    // Sections at both ends of each direction: points on y = 0 and y = 20 carry the third value 1,
    // points on x = 0 and x = 20 carry 2.
    for (int i = 0; i <= 10; ++i) {
        usict.push_back({static_cast<float>(2 * i), 0.0f, 1.0f});
        usict.push_back({static_cast<float>(2 * i), 20.0f, 1.0f});
    }
    for (int i = 0; i <= 10; ++i) {
        usict.push_back({0.0f, static_cast<float>(2 * i), 2.0f});
        usict.push_back({20.0f, static_cast<float>(2 * i), 2.0f});
    }
    zone.write("usict.tmp", segmented_reals(usict));
}

TEST(StageRoad, NormalRunPrintsEightLinesAndRemovesTheMarker) {
    StageZone zone;
    square_run_zone(zone);
    RunResult r = run_qmt98b(zone);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    std::vector<std::string> out = lines(r.out);
    // Other output lines are allowed; only the blank opening line and the progress lines are
    // counted and checked for order.
    std::vector<std::string> own;
    for (const std::string& l : out)
        if (l == "       " || l.rfind(" Calculation in progress", 0) == 0) own.push_back(l);
    ASSERT_EQ(own.size(), 8u) << r.out;
    EXPECT_EQ(own[0], "       ");
    for (int n = 0; n < 7; ++n) EXPECT_EQ(own[n + 1], kProgress[n]);
    EXPECT_EQ(r.out.find(kPause), std::string::npos);
    EXPECT_FALSE(exists(zone.tmp("erreur.tmp"))) << r.out << r.err;
}

std::size_t count_of(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

TEST(StageRoad, TraceMarkerInTheWorkingDirectoryPausesBeforeSteps2To7) {
    StageZone zone;
    square_run_zone(zone);
    // The file is empty: its presence in the directory the program runs in is enough to switch the
    // pauses on.
    kmrtest::write_file(zone.file("plov.qz"), "");
    // A command typed at the second pause runs through the shell.
    RunResult r = run_qmt98b(zone, "", "\necho typed-command\n\n\n\n\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(count_of(r.out, kPause), 6u) << r.out;
    EXPECT_LT(r.out.find(kProgress[0]), r.out.find(kPause));
    std::size_t typed = r.out.find("typed-command");
    ASSERT_NE(typed, std::string::npos);
    EXPECT_LT(r.out.find(kProgress[1]), typed);
    EXPECT_LT(typed, r.out.find(kProgress[2]));
    // Each pause stands right before a progress line 2 to 7.
    std::vector<std::string> out = lines(r.out);
    for (std::size_t i = 0; i < out.size(); ++i)
        if (out[i] == kPause) {
            ASSERT_LT(i + 1, out.size());
            // After the second pause the command's output comes first, so the progress line is
            // found one line further down.
            const std::string next = out[i + 1] == "typed-command" ? out[i + 2] : out[i + 1];
            EXPECT_EQ(next.rfind(" Calculation in progress", 0), 0u) << next;
        }
}

TEST(StageRoad, TraceMarkerElsewhereDoesNotSwitchTraceOn) {
    StageZone zone;
    square_run_zone(zone);
    kmrtest::write_file(zone.tmp("plov.qz"), "");
    std::filesystem::create_directories(zone.file("elsewhere"));
    // The program runs in a directory without the marker while one lies in the temporary
    // directory, and all seven steps must pass without a pause.
    RunResult r = run_qmt98b(zone, zone.file("elsewhere"));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.find(kPause), std::string::npos);
    EXPECT_EQ(count_of(r.out, "Calculation in progress"), 7u);
}

} // namespace

namespace {

TEST(DebugDump, WritesTheListToTotoInTheWorkingDirectory) {
    StageZone zone;
    const std::filesystem::path here = std::filesystem::current_path();
    // The dump goes to a relative name, so the test moves into its own zone. The working directory
    // belongs to the whole process and is put back before the check, which keeps later tests
    // unaffected.
    std::filesystem::current_path(zone.path());
    kmrtest::write_file(zone.file("toto"), "older content");
    const float x[] = {1, 2}, y[] = {3, 4};
    debug_dump_list(2, x, y);
    std::filesystem::current_path(here);
    EXPECT_EQ(kmrtest::read_file(zone.file("toto")),
              segmented_reals({{99999, 99999, 99999}, {1, 3, 0}, {2, 4, 0}}));
}

} // namespace

namespace {

TEST(WorkFiles, ALevelWithoutANameHasNoFile) {
    StageZone zone;
    // The level number is out of range, so the name stays blank and the path shrinks to the bare
    // directory. That directory exists, yet it must not pass for a work file.
    EXPECT_EQ(niv_path(1000), "$TMP/");
    EXPECT_FALSE(work_file_exists(niv_path(1000)));
    EXPECT_EQ(open_work_file(niv_path(1000)), -1);
    zone.write("niv3.tmp", segmented_reals({{1, 2}}));
    EXPECT_TRUE(work_file_exists(niv_path(3)));
    const int unit = open_work_file(niv_path(3));
    // Units 5 and 6 are by Fortran custom the console's input and output, so a work file must not
    // be given either of them.
    ASSERT_GE(unit, 3);
    EXPECT_NE(unit, 5);
    EXPECT_NE(unit, 6);
    EXPECT_EQ(open_work_file("$TMP/missing.tmp"), -1);
    (void)rt::close(unit);
}

} // namespace
