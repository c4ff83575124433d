// collcheck as a process in a temporary work zone: its texts, verdicts,
// result file and exit status.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "partbase/partbase.h"
#include "tests/collision/support_zone.h"
#include "tests/partbase/support_partbase_fixture.h"

namespace {

using colltest::PathRecord;
using colltest::runCollcheck;
using colltest::Zone;

// The tests that compare the output from its first character put this banner in front, so one
// changed space or digit here fails them together. The others look at the end of the output or
// search inside it and do not depend on it.
const std::string kBanner =
    "*****************************************************\n"
    "***    3-AXIS COLLISION DETECTION\n"
    "***     (Version : 1.13 02/14/00)\n"
    "*****************************************************\n";
// Used mostly as the expected end of the output, so it must hold the final newline and the bell
// character between two line ends exactly as collcheck prints them.
const std::string kNoCollision = "\n\a\n *** NO COLLISION DETECTED ***\n ***\n";

// The position is the 1-based number of the record plus 1, as if the header line of the path file
// were counted: a hit on the first record gives 2, on the fifth 6. The space before the line end
// is part of the text.
std::string collision(int position) {
    return "\n\a\n *** COLLISION DETECTED ***\n ***   tool position : " + std::to_string(position) + " \n ***\n";
}

// Codes of the fourth column. A kSeparator record breaks the path, so the next point is taken
// without a sweep towards it; a kStart record between two points does not break it, and the sweep
// runs on across it.
constexpr int kPoint = -1003, kSeparator = 9999, kStart = -1004;
// Fills the x, y and z of marker records, far outside the plate. Were a marker taken for a point,
// the cutter would be swept out there and the expected verdicts would change.
constexpr float kSep = 99999;

// The plate 100 x 60 x 10 with the boss 30..70 x 20..40 up to 25, tool 7 a
// flat end mill of radius 5 (shrunk by the default offset 2 to radius 3,
// its tip 2 above the path).
struct PlateZone {
    // Has to exist before the constructor body runs: build_part_base is given no directory, so the
    // zone must already be in place when the part is written.
    Zone zone;
    // The defaults r = 0 and R = 5 make the flat end mill; r = 4 with R = 0 gives a ball end, r =
    // 2 with R = 6 a bull-nose. The pairs in more set further parameters by their 1-based number.
    PlateZone(float r = 0, float R = 5, const std::vector<std::pair<int, float>>& more = {}) {
        build_part_base(plate_with_boss());
        zone.writeTool(7, r, R, more);
    }
    // Gives the file's bytes as they are, so comparisons must include the carriage return before
    // the newline.
    std::string col() const { return kmrtest::read_file(zone.file("outil7.col")); }
    bool hasCol() const { return std::filesystem::exists(zone.file("outil7.col")); }
};

TEST(Collcheck, WithoutArgumentsItAsksForTheToolNumber) {
    // Errors also end with status 0 in these runs, so the status cannot tell a verdict from a
    // failure. The text and the presence of the .col file have to be checked as well.
    Zone zone;
    colltest::RunResult r = runCollcheck(zone, {});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, kBanner + "*** Error : missing tool number\n");
}

TEST(Collcheck, ToolWithoutParametersOrFrame) {
    Zone zone;
    // None of the three arguments has a parameter file in this empty zone, so a number without a
    // tool, a word and zero must end with the same message.
    for (const char* arg : {"9", "abc", "0"}) {
        colltest::RunResult r = runCollcheck(zone, {arg});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, kBanner + "*** Loading tool and part parameters ...\n*** Missing or Invalid toolpath\n") << arg;
    }
    // A verdict is planted beforehand to show that it is removed even when the run stops this
    // early, before any path is read.
    zone.writeTool(9, 0, 5, {}, false);  // parameters, but no view frame
    kmrtest::write_file(zone.file("outil9.col"), "3 : COLLIDING TOOL POSITION\r\n");
    colltest::RunResult r = runCollcheck(zone, {"9"});
    EXPECT_EQ(r.out, kBanner + "*** Loading tool and part parameters ...\n*** Missing or Invalid toolpath\n");
    EXPECT_FALSE(std::filesystem::exists(zone.file("outil9.col")));  // no earlier verdict stands
}

TEST(Collcheck, AWholeRunWithoutCollision) {
    PlateZone p;
    std::vector<PathRecord> path{{kSep, kSep, kSep, kStart}};
    // At y = 10 the shrunk cutter of radius 3 covers y 7 to 13 and stays clear of the boss, which
    // begins at y = 20. Its tip at 15 + 2 = 17 is also above the plate's top at 10.
    for (int k = 0; k < 9; ++k) path.push_back({10.0f + 10 * k, 10, 15, kPoint});
    p.zone.writeToolpath(7, path);  // 11 lines of 38 bytes: (418 + 2) div 38 - 2 = 9 cuts
    colltest::RunResult r = runCollcheck(p.zone, {"7"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    // The fixed part of the output, up to the scale of the progress bar. The bounds are those of
    // the plate with its boss, and the cutter line shows the radius 5 before the offset is taken
    // off.
    const std::string expected = kBanner +
                                 "*** Loading tool and part parameters ...\n"
                                 "*** X.bounds  : 0.0 .. 100.0\n"
                                 "*** Y.bounds  : 0.0 .. 60.0\n"
                                 "*** Z.bounds  : 0.0 .. 25.0\n"
                                 "*** toolpath  : " +
                                 p.zone.file("outil7.res") +
                                 " (9 cuts)\n"
                                 "*** cutter    : FLATEND(R=5.0mm)\n"
                                 "*** collcheck tool=7 offset=2.0mm step=1.0mm chord=0.5mm\n"
                                 "\n"
                                 " INITIALIZATION...\n"
                                 "\r 10-20-30-40-50-60-70-80-90-100%\n\n";
    // This has to stop the test on failure, because the slicing below relies on the output
    // starting with this text and ending with the tail.
    ASSERT_EQ(r.out.substr(0, expected.size()), expected);
    const std::string tail = "\n COLLISION DETECTION...\n 10-20-30-40-50-60-70-80-90-100%\n **********" + kNoCollision;
    ASSERT_GE(r.out.size(), tail.size());
    EXPECT_EQ(r.out.substr(r.out.size() - tail.size()), tail);
    // Between them, the sampling's progress bar: stars on one line, then
    // the two line ends after the thirtieth.
    std::string bar = r.out.substr(expected.size(), r.out.size() - expected.size() - tail.size());
    // The 35 characters are the carriage return and space (2), the thirty stars (30) and the
    // closing line ends (3). Only the end is compared, so whatever the bar prints earlier is left
    // open.
    EXPECT_EQ(bar.substr(bar.size() - 35), "\r " + std::string(30, '*') + "\r\n\n");
    EXPECT_FALSE(p.hasCol());
}

TEST(Collcheck, CollisionAtTheFifthRecordIsPositionSix) {
    PlateZone p;
    // The first four points pass in front of the boss. The move to the fifth enters it with the
    // tip at 17, below the boss's top at 25. The sixth point also lies inside, but the expected
    // file holds a single line, for the first hit.
    p.zone.writeToolpath(7, {{10, 10, 15, kPoint},
                             {20, 10, 15, kPoint},
                             {30, 10, 15, kPoint},
                             {40, 10, 15, kPoint},
                             {40, 30, 15, kPoint},  // into the boss
                             {50, 30, 15, kPoint}});
    colltest::RunResult r = runCollcheck(p.zone, {"7"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.substr(r.out.size() - collision(6).size()), collision(6));
    EXPECT_EQ(p.col(), "6 : COLLIDING TOOL POSITION\r\n");
    // The same path read as y x z: the columns swapped in the file.
    p.zone.writeToolpath(7, {{10, 10, 15, kPoint}, {10, 20, 15, kPoint}, {10, 30, 15, kPoint},
                             {10, 40, 15, kPoint}, {30, 40, 15, kPoint}, {30, 50, 15, kPoint}},
                         1);
    // With flag 1 the first column is y, so the fifth record {30, 40} is x = 40, y = 30, the same
    // point as before, and the position stays 6.
    r = runCollcheck(p.zone, {"7"});
    EXPECT_EQ(r.out.substr(r.out.size() - collision(6).size()), collision(6));
}

TEST(Collcheck, ARunWithoutCollisionRemovesAnEarlierVerdict) {
    PlateZone p;
    kmrtest::write_file(p.zone.file("outil7.col"), "3 : COLLIDING TOOL POSITION\r\n");
    p.zone.writeToolpath(7, {{10, 10, 15, kPoint}, {90, 10, 15, kPoint}});
    colltest::RunResult r = runCollcheck(p.zone, {"7"});
    EXPECT_EQ(r.out.substr(r.out.size() - kNoCollision.size()), kNoCollision);
    EXPECT_FALSE(p.hasCol());
    // Nor does one survive a run that stops before its verdict.
    kmrtest::write_file(p.zone.file("outil7.col"), "3 : COLLIDING TOOL POSITION\r\n");
    // The parameters and the frame stay in place, so this run gets past loading the tool and stops
    // at the path file instead.
    std::filesystem::remove(p.zone.file("outil7.res"));
    r = runCollcheck(p.zone, {"7"});
    EXPECT_NE(r.out.find("*** Missing or Invalid file " + p.zone.file("outil7.res") + "\n"), std::string::npos);
    EXPECT_FALSE(p.hasCol());
}

TEST(Collcheck, SeparatorsAndShortMoves) {
    struct Case {
        const char* name;
        std::vector<PathRecord> path;
        int position;  // 0: no collision
    };
    // In the second case the sweep from x = 20 to x = 80 crosses the boss and is charged to the
    // third record, position 4. In the fourth, position 5 is the record (50, 30) right after the
    // separators: a restart point is itself checked, otherwise the hit would appear at the next
    // record as 6. In the last, the skipped record does not become the current point, so the third
    // lies about 2.87 from the first, is swept and collides as position 4.
    const Case cases[] = {
        {"only separators", {{kSep, kSep, kSep, kStart}, {kSep, kSep, kSep, kSeparator}}, 0},
        {"a start marker inside a path does not restart it",
         {{20, 30, 15, kPoint}, {kSep, kSep, kSep, kStart}, {80, 30, 15, kPoint}}, 4},
        {"a separator restarts the path without sweeping across",
         {{20, 30, 15, kPoint}, {kSep, kSep, kSep, kSeparator}, {80, 30, 15, kPoint}}, 0},
        {"a separator restarting inside the part",
         {{20, 30, 15, kPoint}, {kSep, kSep, kSep, kSeparator}, {kSep, kSep, kSep, kSeparator},
          {50, 30, 15, kPoint}, {60, 30, 15, kPoint}},
         5},
        // The tip stands 0.6 above the plate at z 8.6 and 0.8 in it at 7.2.
        {"a record 1.4 away is passed over",
         {{20, 10, 8.6f, kPoint}, {20, 10, 7.2f, kPoint}}, 0},
        {"the next is measured from the old current point",
         {{20, 10, 8.6f, kPoint}, {20, 10, 7.2f, kPoint}, {22.5f, 10, 7.2f, kPoint}}, 4},
    };
    // The cases share one zone, and a case without collision may follow one that left a .col file.
    // The check on hasCol therefore also relies on each run clearing the earlier verdict.
    PlateZone p;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        p.zone.writeToolpath(7, c.path);
        colltest::RunResult r = runCollcheck(p.zone, {"7"});
        EXPECT_EQ(r.status, 0);
        const std::string verdict = c.position ? collision(c.position) : kNoCollision;
        ASSERT_GE(r.out.size(), verdict.size());
        EXPECT_EQ(r.out.substr(r.out.size() - verdict.size()), verdict);
        EXPECT_EQ(p.hasCol(), c.position != 0);
    }
}

TEST(Collcheck, ToolParametersShapeTheCutter) {
    // 2.5 above the plate: the flat end mill shrunk by 2 stands its tip 2
    // above the path and clears it; parameter 111 = 3 lowers it by 3 more.
    const std::vector<PathRecord> above{{10, 10, 8.5f, kPoint}, {20, 10, 8.5f, kPoint}};
    // 4.5 from the boss's side at the boss's height: radius 3 clears it,
    // radius 3 + 2 (parameter 110) does not.
    const std::vector<PathRecord> beside{{25.5f, 5, 20, kPoint}, {25.5f, 50, 20, kPoint}};
    // The path is held by reference, so the vectors above must outlive the table. The expected
    // text is searched for anywhere in the output, since some cases name a verdict and others the
    // cutter line.
    struct Case {
        const char* name;
        float r, R;
        std::vector<std::pair<int, float>> more;
        const std::vector<PathRecord>& path;
        std::string expected;
    };
    // At z = 8.5 the tip stands at 10.5, and parameter 111 brings it to 7.5, inside the plate at
    // the first record: position 2. Beside the boss the widened cutter has radius 5 against a gap
    // of 4.5, but at y = 5 it reaches only y = 10, so the hit comes on the move to the second
    // record: position 3.
    const Case cases[] = {
        {"flat above the plate", 0, 5, {}, above, kNoCollision},
        {"lowered by parameter 111", 0, 5, {{111, 3}}, above, collision(2)},
        {"flat beside the boss", 0, 5, {}, beside, kNoCollision},
        {"widened by parameter 110", 0, 5, {{110, 2}}, beside, collision(3)},
        {"a bull-nose is named so", 2, 6, {}, above, "*** cutter    : BULLNOSE(r=2.0mm,R=6.00mm)\n"},
        {"a ball end is named so", 4, 0, {}, above, "*** cutter    : BALLEND(r=4.0mm)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The part and tool are written afresh for each case, because the tool's parameters differ
        // from one to the next.
        PlateZone p(c.r, c.R, c.more);
        p.zone.writeToolpath(7, c.path);
        colltest::RunResult r = runCollcheck(p.zone, {"7"});
        EXPECT_NE(r.out.find(c.expected), std::string::npos) << r.out;
    }
}

TEST(Collcheck, CommandLineLimits) {
    Zone zone;  // no part base: the box stays (0, 0, 0, 0, 0, 0)
    zone.writeTool(7, 0, 5);
    zone.writeTool(8, 0, 3);
    zone.writeToolpath(7, {{0, 0, 5, kPoint}});
    zone.writeToolpath(8, {{0, 0, 5, kPoint}});
    // A step or chord of 0.05 is raised to 0.1, and arguments that are not numbers give the
    // defaults 2, 1 and 0.5. An offset of 0 is kept as given. For tool 8 the shrunk radius is 3 -
    // 2 = 1, which is not greater than a chord of 1.0, so the chord becomes 0.1; the default 0.5
    // is below 1 and stays.
    struct Case {
        std::vector<std::string> args;
        const char* line;
    } cases[] = {
        {{"7", "2", "0.05"}, "*** collcheck tool=7 offset=2.0mm step=0.1mm chord=0.5mm\n"},
        {{"7", "2", "1", "0.05"}, "*** collcheck tool=7 offset=2.0mm step=1.0mm chord=0.1mm\n"},
        {{"8", "2", "1", "1.0"}, "*** collcheck tool=8 offset=2.0mm step=1.0mm chord=0.1mm\n"},
        {{"8", "x", "y", "z"}, "*** collcheck tool=8 offset=2.0mm step=1.0mm chord=0.5mm\n"},
        {{"7", "0", "2.5", "0.3"}, "*** collcheck tool=7 offset=0.0mm step=2.5mm chord=0.3mm\n"},
    };
    for (const Case& c : cases) {
        colltest::RunResult r = runCollcheck(zone, c.args);
        EXPECT_EQ(r.status, 0);
        EXPECT_NE(r.out.find(c.line), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("*** X.bounds  : 0.0 .. 0.0\n"), std::string::npos);
        EXPECT_NE(r.out.find(kNoCollision), std::string::npos);
    }
}

TEST(Collcheck, CutterThatCannotBeBuilt) {
    Zone zone;
    // Radius 0 less the offset 2 is negative, so even the smallest chord, 0.1, cannot satisfy the
    // printed condition. The chord shown is that 0.1 and not the default 0.5. Without a part base
    // no stars are printed between the scale and the error.
    zone.writeTool(7, 0, 0);
    zone.writeToolpath(7, {{0, 0, 5, kPoint}});
    colltest::RunResult r = runCollcheck(zone, {"7"});
    EXPECT_EQ(r.status, 0);
    const std::string tail =
        " INITIALIZATION...\n\r 10-20-30-40-50-60-70-80-90-100%\n\n"
        "*** SimTool::setKmrEndMill : ERROR 10\n"
        "***\n"
        "*** PARAMETERS : offset=2.0mm toolChord=0.1mm toolRadius=0.0mm\n"
        "*** REQUIRED   : (toolRadius-offset) > toolChord >= 0.1mm\n"
        "***\n";
    ASSERT_GE(r.out.size(), tail.size());
    EXPECT_EQ(r.out.substr(r.out.size() - tail.size()), tail);
}

TEST(Collcheck, ToolPathsMissingOrWithoutHeader) {
    PlateZone p;
    const std::string missing = "*** Missing or Invalid file " + p.zone.file("outil7.res") + "\n";
    colltest::RunResult r = runCollcheck(p.zone, {"7"});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("(0 cuts)"), std::string::npos);
    EXPECT_EQ(r.out.substr(r.out.size() - missing.size()), missing);
    // A file holding just this one short line must be answered with the same message as a file
    // that does not exist.
    kmrtest::write_file(p.zone.file("outil7.res"), "     2.000         0\r\n");
    r = runCollcheck(p.zone, {"7"});
    EXPECT_EQ(r.out.substr(r.out.size() - missing.size()), missing);
}

TEST(Collcheck, AResultFileThatCannotBeMade) {
    PlateZone p;
    // A directory with something in it takes the result file's name, so it can neither be removed
    // as a plain file nor opened for writing. The verdict must still be printed before the
    // complaint.
    std::filesystem::create_directories(p.zone.file("outil7.col/keep"));
    p.zone.writeToolpath(7, {{20, 30, 15, kPoint}, {50, 30, 15, kPoint}});
    colltest::RunResult r = runCollcheck(p.zone, {"7"});
    EXPECT_EQ(r.status, 0);
    const std::string tail = collision(3) + "*** Cannot create file : <" + p.zone.file("outil7.col") + ">\n";
    ASSERT_GE(r.out.size(), tail.size());
    EXPECT_EQ(r.out.substr(r.out.size() - tail.size()), tail);
}

} // namespace

namespace {

TEST(Collcheck, APartBaseWithoutTakenEntitiesGivesNoGrid) {
    Zone zone;
    FixtureEntity e = plate_with_boss()[0];
    // With its one entity left out, the box keeps its inverted starting limits, minimum above
    // maximum, and setBlock refuses it. This differs from a zone with no part base, whose box is
    // all zeros and gives an empty grid.
    e.flag = 2;  // left out of boxes and grids: the box stays empty
    build_part_base({e});
    zone.writeTool(7, 0, 5);
    zone.writeToolpath(7, {{10, 10, 15, kPoint}});
    colltest::RunResult r = runCollcheck(zone, {"7"});
    EXPECT_EQ(r.status, 0);
    // One record and the header make 2 lines of 38 bytes: (76 + 2) div 38 - 2 = 0 cuts. The count
    // allows for a start marker, which this path does not have.
    const std::string tail =
        "*** X.bounds  : 9999999.0 .. -9999999.0\n"
        "*** Y.bounds  : 9999999.0 .. -9999999.0\n"
        "*** Z.bounds  : 9999999.0 .. -9999999.0\n"
        "*** toolpath  : " +
        zone.file("outil7.res") +
        " (0 cuts)\n"
        "*** cutter    : FLATEND(R=5.0mm)\n"
        "*** collcheck tool=7 offset=2.0mm step=1.0mm chord=0.5mm\n"
        "\n"
        " INITIALIZATION...\n"
        "*** SimStock::setBlock : ERROR 3\n";
    ASSERT_GE(r.out.size(), tail.size());
    EXPECT_EQ(r.out.substr(r.out.size() - tail.size()), tail);
}

} // namespace

namespace {

// A part base that exists but cannot be read whole stops the check before
// its verdict, with the file named; the same path over the whole part
// collides with the boss.
TEST(Collcheck, APartBaseThatCannotBeReadWholeGivesNoVerdict) {
    const std::vector<PathRecord> overBoss{{40, 30, 15, kPoint}, {60, 30, 15, kPoint}};
    {
        // Shows first that the path does collide, at its first record, so that the missing verdict
        // in the cases below comes from the spoiled part base. The inner scope ends this zone
        // before the cases make their own.
        PlateZone whole;
        whole.zone.writeToolpath(7, overBoss);
        colltest::RunResult r = runCollcheck(whole.zone, {"7"});
        EXPECT_EQ(r.out.substr(r.out.size() - collision(2).size()), collision(2));
    }
    // spoil runs after the zone is complete, and file is the name the message must give.
    // longZonePath leaves the files as they are and changes only the path by which collcheck
    // reaches them.
    struct Case {
        const char* name;
        std::function<void(const Zone&)> spoil;
        const char* file;
        bool longZonePath = false;
    };
    const Case cases[] = {
        // Record 1 counts one record more than the file holds.
        {"a record count one too high",
         [](const Zone&) {
             // Mode 3 is set for the rewriting of record 1 and mode 1 afterwards. The files are
             // closed in between, since collcheck is a separate process and must find the changed
             // count on disk.
             bsmode(3);
             float rec[kPartFields];
             int status = 0;
             bsread(1, rec, status);
             rec[0] += 1;
             bswrite(1, rec, status);
             bscloseall();
             bsmode(1);
         },
         "basepart.bas"},
        // The face patches cut short after their first 40 records.
        {"baseface.bas cut short",
         [](const Zone& z) { std::filesystem::resize_file(z.file("baseface.bas"), 160 + 128 + 12 * 40); },
         "baseface.bas"},
        // The zone reached through a link of 110 characters: the name
        // "$KMRZONE/basepart.bas" is longer than a record file's name may be.
        {"a zone path too long for the record files", [](const Zone&) {}, "basepart.bas", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Zone zone;
        build_part_base(plate_with_boss());
        zone.writeTool(7, 0, 5);
        zone.writeToolpath(7, overBoss);
        c.spoil(zone);
        // A copy, so that replacing KMRZONE below affects the child process and leaves the test's
        // own zone as it was.
        std::vector<std::string> env = zone.environment();
        std::string dir = zone.dir();
        if (c.longZonePath) {
            dir = std::filesystem::path(zone.dir()).parent_path().string() + "/" + std::string(110, 'z');
            // The link leads to the real directory, so the tool's files are still found through it
            // and the .col file can be checked under the short name. The link's own name of 110
            // characters is what makes the record file's name too long.
            std::filesystem::create_directory_symlink(zone.dir(), dir);
            for (std::string& v : env)
                if (v.rfind("KMRZONE=", 0) == 0) v = "KMRZONE=" + dir;
        }
        kmrtest::write_file(zone.file("outil7.col"), "3 : COLLIDING TOOL POSITION\r\n");
        colltest::RunResult r = colltest::runCollcheckIn(dir, env, {"7"});
        EXPECT_EQ(r.status, 0);
        const std::string message = "*** Invalid part base file " + dir + "/" + c.file + "\n";
        ASSERT_GE(r.out.size(), message.size());
        EXPECT_EQ(r.out.substr(r.out.size() - message.size()), message) << r.out;
        // Together with the next check this places the stop: initialization has begun, but
        // collision detection has not, so no part of the path was judged against an incomplete
        // grid.
        EXPECT_NE(r.out.find(" INITIALIZATION...\n"), std::string::npos);
        EXPECT_EQ(r.out.find(" COLLISION DETECTION...\n"), std::string::npos);
        EXPECT_FALSE(std::filesystem::exists(zone.file("outil7.col")));
    }
}

// A zone without any part base is an empty grid: the check runs and finds
// nothing to hit.
TEST(Collcheck, AMissingPartBaseIsAnEmptyGrid) {
    Zone zone;
    zone.writeTool(7, 0, 5);
    // The path that hits the boss at its first record when the part is there. Here the box is all
    // zeros and the run must reach its normal end, unlike the run over a damaged part base.
    zone.writeToolpath(7, {{40, 30, 15, kPoint}, {60, 30, 15, kPoint}});
    colltest::RunResult r = runCollcheck(zone, {"7"});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("*** X.bounds  : 0.0 .. 0.0\n"), std::string::npos);
    EXPECT_EQ(r.out.substr(r.out.size() - kNoCollision.size()), kNoCollision);
}

} // namespace
