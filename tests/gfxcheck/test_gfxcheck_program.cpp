// gfxcheck run as a process without a display: its calls as the library
// records them, the picture file, and the key wait on standard input.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <set>
#include <thread>

#include "tests/gfxcheck/support_process.h"

using namespace gfxtest;
using namespace std::chrono_literals;

namespace {

// The calls of the program in order, reals as their bit patterns.
const char* const kExpectedTrace[] = {
    "259",
    "14 \"?picture\" \"/driver/msw/window0\"",
    "505 \"no message limit\"",
    "76 \"?picture\"",
    "279 \"subscreen = (-.8, .4, -.4, .8), debug=7\"",
    "610 \"hsr algorithm=software z-buffer, lighting interpolation = gouraud\"",
    "53 d:0000000000000000 d:0000000000000000 d:BFF0000000000000 \"Press a key to exit\"",
    // -0.9f BF666666, -0.3f BE99999A, 0.3f 3E99999A, 0.9f 3F666666,
    // 1.0f 3F800000, -1.0f BF800000, 0.0f 00000000.
    "621 4 4"
    " f:BF666666 f:BF666666 f:3F800000 f:BF666666 f:BE99999A f:BF800000"
    " f:BF666666 f:3E99999A f:BF800000 f:BF666666 f:3F666666 f:3F800000"
    " f:BE99999A f:BF666666 f:00000000 f:BE99999A f:BE99999A f:3F800000"
    " f:BE99999A f:3E99999A f:3F800000 f:BE99999A f:3F666666 f:00000000"
    " f:3E99999A f:BF666666 f:3F800000 f:3E99999A f:BE99999A f:BF800000"
    " f:3E99999A f:3E99999A f:00000000 f:3E99999A f:3F666666 f:3F800000"
    " f:3F666666 f:BF666666 f:00000000 f:3F666666 f:BE99999A f:00000000"
    " f:3F666666 f:3E99999A f:00000000 f:3F666666 f:3F666666 f:00000000",
    // -0.4 BFD999999999999A, 0.4 3FD999999999999A, -1.0 BFF0000000000000.
    "45 d:BFD999999999999A d:3FD999999999999A d:BFF0000000000000",
    "273 \"faces=(diffuse=green, specular = white)\"",
    "273 \"text=red, light = white\"",
    "299 \"edges = off, markers=off, faces=on\"",
    "9",
    "30 \"?keyboard\" \"Anything\"",
    "4 buffer:64",
};

// A newline at the very end adds no empty last line: "a\nb\n" and "a\nb" both give {a, b}, while
// the empty line in "a\n\nb" is kept. A trace can therefore be compared directly with the list of
// expected lines.
std::vector<std::string> lines_of(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        // Without a closing newline the rest of the text is the last line; `start` then moves past
        // the size and ends the loop.
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// Tests compare the result with the exact list of files a run may leave behind, so names beginning
// with a dot are left out and the rest are sorted, because a directory listing has no dependable
// order.
std::vector<std::string> visible_files(const std::string& dir)
{
    std::vector<std::string> names;
    for (const auto& name : list_dir(dir))
        if (name[0] != '.') names.push_back(name);
    std::sort(names.begin(), names.end());
    return names;
}

// The directory serves both for the child's output files and for the pictures the tests look for.
// `extra` can still put DISPLAY back, which the fallback test uses. No limit is passed, so the
// default of 60 seconds applies and a program that hangs gives status -1.
Outcome run_without_display(const TempDir& dir, const std::string& input,
                            std::map<std::string, std::string> extra = {})
{
    // clean_environment() leaves DISPLAY out.
    return run({gfxcheck_path()}, clean_environment(extra), dir.path(), input);
}

}  // namespace

// The whole list is compared at once, so a missing, additional or reordered call fails as surely
// as a wrong argument.
TEST(GfxcheckProgram, RecordsTheFifteenCallsInOrderWithTheirExactArguments)
{
    TempDir dir;
    Outcome outcome = run_without_display(dir, "\n", {{"KMRGFXTRACE", dir.file("trace.txt")}});
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(outcome.err, "");
    std::vector<std::string> expected(std::begin(kExpectedTrace), std::end(kExpectedTrace));
    EXPECT_EQ(lines_of(read_file(dir.file("trace.txt"))), expected);
}

// run() closes standard input after the text. The first two inputs hold a full line, while the
// last two can end the wait only by reaching the end of input.
TEST(GfxcheckProgram, KeyWaitWithoutDisplayEndsOnALineOrEndOfInput)
{
    struct Case {
        const char* what;
        std::string input;
    } cases[] = {
        {"an empty line", "\n"},
        {"a line with text and more after it", "q\nmore\n"},
        {"end of input at once", ""},
        {"end of input inside a line", "abc"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A directory for each case, so that no run finds the picture of the one before.
        TempDir dir;
        Outcome outcome = run_without_display(dir, c.input);
        EXPECT_EQ(outcome.status, 0) << outcome.err;
        EXPECT_EQ(outcome.out, "");
    }
}

// Uses Child directly because run() would close standard input, and end of input also ends the
// wait. The pipe stays open here, so only the text written to it can let the program finish.
TEST(GfxcheckProgram, WaitsForTheLineWithThePictureAlreadyWritten)
{
    TempDir dir;
    Child child({gfxcheck_path()}, clean_environment(), dir.path());
    // The picture is written before the wait; the program keeps waiting.
    for (int i = 0; i < 500 && !exists(dir.file("window0.png")); ++i)
        std::this_thread::sleep_for(10ms);
    // The loop above gives up after 500 rounds of 10 ms, about five seconds, so a picture that
    // never appears fails here instead of hanging the test.
    EXPECT_TRUE(exists(dir.file("window0.png")));
    EXPECT_FALSE(child.wait_for_exit(300ms)) << "ended without a key";
    // Text without a newline is an unfinished line, and with the pipe still open there is no end
    // of input either.
    child.write_stdin("x");
    EXPECT_FALSE(child.wait_for_exit(200ms)) << "ended before the end of the line";
    child.write_stdin("\n");
    ASSERT_TRUE(child.wait_for_exit(30s));
    EXPECT_EQ(child.status(), 0);
}

// Where the camera of the scene puts a point in the picture: a parallel view
// from (-0.4, 0.4, -1) at the origin, y up, 2.5 units across the shorter side
// of the 768 x 615 picture; in this left-handed world right = up x forward.
struct Projected {
    // In pixels from the left and top edges of the picture, with the fraction kept.
    double x, y;
};
// Builds the camera's right and up vectors from its line of sight and measures the point along
// them; depth plays no part in a parallel view. The text anchor (0, 0, -1) lies 0.371 units to the
// right and 0.323 below the centre, which at 246 pixels per unit gives about (475.4, 387.0).
Projected project_scene_point(double px, double py, double pz)
{
    const double f[3] = {0.4, -0.4, 1.0};
    const double fl = std::sqrt(f[0] * f[0] + f[1] * f[1] + f[2] * f[2]);
    const double fw[3] = {f[0] / fl, f[1] / fl, f[2] / fl};
    double r[3] = {fw[2], 0.0, -fw[0]};  // (0,1,0) x forward
    const double rl = std::sqrt(r[0] * r[0] + r[2] * r[2]);
    // The cross product is shorter than 1 because the view looks downwards (here about 0.937), so
    // it must be scaled to unit length before distances are measured along it.
    r[0] /= rl;
    r[2] /= rl;
    // Forward x right. Both are unit vectors at right angles, so the result needs no scaling.
    const double u[3] = {fw[1] * r[2] - fw[2] * r[1], fw[2] * r[0] - fw[0] * r[2], fw[0] * r[1] - fw[1] * r[0]};
    const double scale = 615 / 2.5;
    // Picture rows count downwards while the scene's y points up, hence the minus sign for y.
    return {768 / 2.0 + (px * r[0] + py * r[1] + pz * r[2]) * scale,
            615 / 2.0 - (px * u[0] + py * u[1] + pz * u[2]) * scale};
}

// Sorts every pixel into red text, green surface, black window or anything else, then checks the
// amount of each and the place of the text. The text is checked against project_scene_point(), a
// calculation independent of the renderer.
TEST(GfxcheckProgram, PictureHasTheSubscreenSizeAGreenShadedSurfaceAndRedText)
{
    TempDir dir;
    Outcome outcome = run_without_display(dir, "\n");
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(visible_files(dir.path()), std::vector<std::string>{"window0.png"});

    Picture picture = read_png(dir.file("window0.png"));
    ASSERT_TRUE(picture.ok);
    // Subscreen (-.8, .4, -.4, .8) of the 1280 x 1024 screen assumed for files.
    EXPECT_EQ(picture.width, 768);
    EXPECT_EQ(picture.height, 615);

    long green = 0, red = 0, other = 0;
    std::set<int> green_levels;
    // The limits start inside out, so the first red pixel sets all four. With no red pixel they
    // would stay that way, but the assertion on `red` stops the test before they are used.
    int red_left = picture.width, red_right = -1, red_top = picture.height, red_bottom = -1;
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x) {
            const std::uint8_t* p = picture.at(x, y);
            // Pure red is tested first. The next branch accepts any pixel whose green is at least
            // its red and blue, so a whitish highlight still counts as surface. A darker red such
            // as (128, 0, 0) would land in `other`, so the text must be drawn without blended
            // edges.
            if (p[0] == 255 && p[1] == 0 && p[2] == 0) {
                ++red;
                red_left = std::min(red_left, x);
                red_right = std::max(red_right, x);
                red_top = std::min(red_top, y);
                red_bottom = std::max(red_bottom, y);
            } else if (p[1] > 0 && p[1] >= p[0] && p[1] >= p[2]) {
                ++green;
                green_levels.insert(p[1]);
            } else if (p[0] != 0 || p[1] != 0 || p[2] != 0) {
                ++other;
            }
        }
    const long all = long(picture.width) * picture.height;
    EXPECT_GT(green, all / 5) << "the surface covers a good part of the picture";
    // The 4 by 4 mesh has nine cells, so one shade per face could not come near 100 levels; only
    // shading that varies within the faces can.
    EXPECT_GT(green_levels.size(), 100u) << "the surface is shaded, not flat";
    EXPECT_EQ(other, 0) << "only the black window, the surface and the text";
    // The corners are the window's black.
    for (auto [x, y] : {std::pair{0, 0}, {picture.width - 1, 0}, {0, picture.height - 1},
                        {picture.width - 1, picture.height - 1}}) {
        const std::uint8_t* p = picture.at(x, y);
        EXPECT_EQ(p[0] + p[1] + p[2], 0) << x << "," << y;
    }

    // One line of 19 characters, centred on the projection of (0, 0, -1).
    ASSERT_GT(red, 300);
    Projected anchor = project_scene_point(0.0, 0.0, -1.0);
    // The right limit is itself a red pixel, so 1 is added to reach its far edge: columns 400 to
    // 549 cover 400 to 550, with their centre at 475.
    EXPECT_NEAR((red_left + red_right + 1) / 2.0, anchor.x, 3.0);
    EXPECT_NEAR((red_top + red_bottom + 1) / 2.0, anchor.y, 3.0);
    // For 19 characters these bounds allow roughly 8 to 16 pixels each, and the height below
    // leaves room for a single line only.
    EXPECT_GT(red_right - red_left, 150);
    EXPECT_LT(red_right - red_left, 300);
    EXPECT_LT(red_bottom - red_top, 20);
}

TEST(GfxcheckProgram, PictureFileSettingNamesTheFile)
{
    TempDir dir;
    // Made beforehand because a picture cannot be written into a missing directory, as the next
    // test shows.
    std::filesystem::create_directory(dir.file("out"));
    Outcome outcome = run_without_display(dir, "\n", {{"KMRGFXPNG", dir.file("out/check.png")}});
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    // Only the directory made above may be here: the setting replaces window0.png and does not add
    // a second picture.
    EXPECT_EQ(visible_files(dir.path()), std::vector<std::string>{"out"});
    EXPECT_EQ(visible_files(dir.file("out")), std::vector<std::string>{"check.png"});
    Picture picture = read_png(dir.file("out/check.png"));
    ASSERT_TRUE(picture.ok);
    EXPECT_EQ(picture.width, 768);
    EXPECT_EQ(picture.height, 615);
}

TEST(GfxcheckProgram, UnwritablePictureIsReportedAndLeavesNoFile)
{
    TempDir dir;
    Outcome outcome = run_without_display(dir, "\n", {{"KMRGFXPNG", dir.file("missing/check.png")}});
    // A picture that cannot be written is reported but is not fatal; the program still goes
    // through its key wait and ends normally.
    EXPECT_EQ(outcome.status, 0);
    EXPECT_NE(outcome.err.find("hoops32: cannot write the picture"), std::string::npos) << outcome.err;
    EXPECT_TRUE(visible_files(dir.path()).empty());
}

TEST(GfxcheckProgram, DisplayThatCannotBeOpenedFallsBackToThePictureFile)
{
    TempDir dir;
    // Passed as an extra setting, DISPLAY makes the program try to open a display first. The test
    // needs both the message and a readable picture.
    Outcome outcome = run_without_display(dir, "\n", {{"DISPLAY", ":4242"}});
    EXPECT_EQ(outcome.status, 0);
    EXPECT_NE(outcome.err.find("hoops32: cannot open display \":4242\""), std::string::npos) << outcome.err;
    EXPECT_TRUE(read_png(dir.file("window0.png")).ok);
}

TEST(GfxcheckProgram, MissingLibraryStopsTheProgramBeforeItStarts)
{
    // A copy of the program whose run path finds no library beside it.
    TempDir dir;
    std::filesystem::create_directory(dir.file("bin"));
    std::filesystem::copy_file(gfxcheck_path(), dir.file("bin/gfxcheck"));
    std::filesystem::permissions(dir.file("bin/gfxcheck"), std::filesystem::perms::owner_all);
    Outcome outcome = run({dir.file("bin/gfxcheck")}, clean_environment({{"KMRGFXTRACE", dir.file("trace.txt")}}),
                          dir.path(), "\n");
    // The dynamic loader ends a program with 127 when a shared library is missing. The library's
    // name in the message tells this from other failures to start, and the absent trace shows that
    // no call was made.
    EXPECT_EQ(outcome.status, 127);
    EXPECT_NE(outcome.err.find("libhoops32.so"), std::string::npos) << outcome.err;
    EXPECT_FALSE(exists(dir.file("trace.txt")));
    EXPECT_FALSE(exists(dir.file("window0.png")));
}
