// The graphics library in process: option texts, the state the calls
// build, bad input, and the renderer.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "platform/hoops/library.h"
#include "platform/hoops/options.h"
#include "platform/hoops/render.h"

using namespace hoops;

namespace {

// No trace file, no display, and an empty standard input for the key wait.
class HoopsLibrary : public ::testing::Test {
protected:
    void SetUp() override
    {
        unsetenv("KMRGFXTRACE");
        unsetenv("DISPLAY");
        // The key wait then meets end of input at once instead of waiting at a terminal. The
        // redirection lasts for the rest of the process. A failed assertion here keeps the test
        // body from running.
        ASSERT_NE(std::freopen("/dev/null", "r", stdin), nullptr);
    }

    // Runs `calls` and gives back what the library said on standard error.
    template <class Calls>
    std::string messages(Calls&& calls)
    {
        ::testing::internal::CaptureStderr();
        // Googletest allows one capture of standard error at a time, so `calls` must not use
        // messages() itself.
        calls();
        return ::testing::internal::GetCapturedStderr();
    }

    // Googletest builds a new fixture object for each test, so each starts with a Library of its
    // own.
    Library lib;
};

// Four points as x, y, z, row by row: a 2 by 2 mesh of side 2, centred on the origin in the plane
// z = 0.
constexpr float kFlatSquare[] = {-1, -1, 0, 1, -1, 0, -1, 1, 0, 1, 1, 0};

// Exact comparison is enough here, because the named colours tested have components of exactly 0
// or 1.
bool same(Rgb a, Rgb b) { return a.r == b.r && a.g == b.g && a.b == b.b; }

}  // namespace

// One text covers the whole syntax: names and values become lower case with single blanks, a
// leading "no" turns into a flag, and commas inside parentheses do not split items, which is why
// there are five items and not six.
TEST(HoopsOptions, ParsesNamesValuesNegationsAndGroups)
{
    OptionList list = parse_options("  Hsr   Algorithm=Software  Z-Buffer, no message limit, "
                                    "faces=(diffuse=green, specular = white), debug=7, edges");
    ASSERT_EQ(list.error, "");
    ASSERT_EQ(list.items.size(), 5u);
    EXPECT_EQ(list.items[0].name, "hsr algorithm");
    EXPECT_EQ(list.items[0].value, "software z-buffer");
    EXPECT_EQ(list.items[1].name, "message limit");
    EXPECT_TRUE(list.items[1].negated);
    EXPECT_FALSE(list.items[1].has_value);
    EXPECT_EQ(list.items[2].name, "faces");
    EXPECT_TRUE(list.items[2].parenthesised);
    // The parentheses are dropped but the spacing inside is kept, so the value is again a list in
    // the same name=value form.
    EXPECT_EQ(list.items[2].value, "diffuse=green, specular = white");
    EXPECT_EQ(list.items[3].value, "7");
    EXPECT_EQ(list.items[4].name, "edges");
    EXPECT_FALSE(list.items[4].has_value);
}

// Covers empty items, unbalanced parentheses, text around a group, a missing name or value, and a
// negation that also has a value.
TEST(HoopsOptions, RejectsMalformedTexts)
{
    for (const char* text : {"", "a=1,", ",a", "a=(1, 2", "a=1)", "a=(1) b", "=1", "a=", "no a=1",
                             "a=b=c", "a(b)=1", "a=(1)(2)"}) {
        SCOPED_TRACE(text);
        OptionList list = parse_options(text);
        EXPECT_NE(list.error, "");
        // Even "a=1,", whose first item is good, gives no items, so a caller cannot apply half of
        // a malformed text.
        EXPECT_TRUE(list.items.empty());
    }
}

TEST(HoopsOptions, ReadsRealsAndIntegers)
{
    auto reals = parse_reals("-.8, .4, -.4, +.8");
    // Stops the test before the empty result would be dereferenced.
    ASSERT_TRUE(reals);
    EXPECT_EQ(*reals, (std::vector<double>{-0.8, 0.4, -0.4, 0.8}));
    // One bad number rejects the whole list. "1e999" is too large for a double, and "nan" is
    // refused although the C conversion functions accept it.
    for (const char* bad : {"", "1,,2", "1 2", "x", "1e999", "nan"}) EXPECT_FALSE(parse_reals(bad)) << bad;
    EXPECT_EQ(parse_integer(" 7 "), 7);
    EXPECT_FALSE(parse_integer("7.5"));
    EXPECT_FALSE(parse_integer(""));
}

// The order matters: the alias must exist before open_segment() uses it, and the calls after that
// fill whichever segment is open. Each stored value is then read back from that segment.
TEST_F(HoopsLibrary, CallsBuildThePictureSegment)
{
    std::string said = messages([&] {
        lib.reset_system();
        lib.define_alias("?picture", "/driver/msw/window0");
        lib.set_system_options("no message limit");
        lib.open_segment("?picture");
        lib.set_driver_options("subscreen = (-.8, .4, -.4, .8), debug=7");
        lib.set_rendering_options("hsr algorithm=software z-buffer, lighting interpolation = gouraud");
        lib.insert_text(0.0, 0.0, -1.0, "Press a key to exit");
        lib.insert_mesh(2, 2, kFlatSquare);
        lib.set_camera_position(-0.4, 0.4, -1.0);
        lib.set_color("faces=(diffuse=green, specular = white)");
        lib.set_color("text=red, light = white");
        lib.set_visibility("edges = off, markers=off, faces=on");
        lib.enable_event("?keyboard", "Anything");
    });
    EXPECT_EQ(said, "");
    // The segment is stored under the name the alias stands for, not under "?picture". This is an
    // assertion because the lookup below would throw if the name were missing.
    ASSERT_EQ(lib.current_segment(), "/driver/msw/window0");
    const Segment& s = lib.segments().at("/driver/msw/window0");
    const Attributes& a = s.attributes;
    // The option gives the four numbers in the order left, right, bottom, top.
    EXPECT_EQ(a.subscreen.left, -0.8);
    EXPECT_EQ(a.subscreen.right, 0.4);
    EXPECT_EQ(a.subscreen.bottom, -0.4);
    EXPECT_EQ(a.subscreen.top, 0.8);
    EXPECT_EQ(a.debug, 7);
    EXPECT_TRUE(same(a.face_diffuse, {0, 1, 0}));
    EXPECT_TRUE(same(a.face_specular, {1, 1, 1}));
    EXPECT_TRUE(same(a.text_color, {1, 0, 0}));
    EXPECT_TRUE(same(a.light_color, {1, 1, 1}));
    EXPECT_FALSE(a.edges_visible);
    EXPECT_FALSE(a.markers_visible);
    EXPECT_TRUE(a.faces_visible);
    EXPECT_EQ(a.camera_position.x, -0.4);
    EXPECT_EQ(a.camera_position.z, -1.0);
    ASSERT_EQ(s.texts.size(), 1u);
    EXPECT_EQ(s.texts[0].text, "Press a key to exit");
    ASSERT_EQ(s.meshes.size(), 1u);
    EXPECT_EQ(s.meshes[0].points, std::vector<float>(std::begin(kFlatSquare), std::end(kFlatSquare)));
    EXPECT_TRUE(s.keyboard_enabled);

    char buffer[16] = "unchanged";
    lib.await_event(buffer, sizeof buffer);  // end of input is the key
    EXPECT_STREQ(buffer, "keyboard");
    // The size includes the terminating zero, so a buffer of 4 takes three characters of
    // "keyboard". Standard input is still at its end, so this wait returns at once too.
    lib.await_event(buffer, 4);
    EXPECT_STREQ(buffer, "key");

    lib.reset_system();
    EXPECT_TRUE(lib.segments().empty());
    EXPECT_EQ(lib.current_segment(), "");
}

// Each bad call must give a message and leave the open segment as it was. Several cases mix a good
// option with a bad one, such as "faces=green, text=purple": the face colour must not change
// either, so an option text takes effect as a whole or not at all.
TEST_F(HoopsLibrary, BadInputIsReportedAndChangesNothing)
{
    // Lifted so that no case depends on how many messages the earlier ones have used up.
    lib.set_system_options("no message limit");
    lib.open_segment("/driver/x11/w");
    // A copy, not a reference, since a reference would follow any change and the comparisons below
    // would prove nothing.
    const Attributes before = lib.segments().at("/driver/x11/w").attributes;
    struct Case {
        const char* what;
        std::function<void()> call;
    } cases[] = {
        {"unknown colour in a list", [&] { lib.set_color("faces=green, text=purple"); }},
        {"unknown colour target", [&] { lib.set_color("sky=blue"); }},
        {"specular in a bad group", [&] { lib.set_color("faces=(diffuse=green, shine=white)"); }},
        {"subscreen outside the screen", [&] { lib.set_driver_options("subscreen=(-2, 0, 0, 1)"); }},
        {"subscreen upside down", [&] { lib.set_driver_options("debug=3, subscreen=(0.5, 0, 0, 1)"); }},
        {"subscreen of three", [&] { lib.set_driver_options("subscreen=(0, .5, 0)"); }},
        {"debug not a number", [&] { lib.set_driver_options("debug=lots"); }},
        {"other hidden-surface method", [&] { lib.set_rendering_options("hsr algorithm=painters"); }},
        {"visibility neither on nor off", [&] { lib.set_visibility("faces=on, edges=maybe"); }},
        {"malformed options", [&] { lib.set_visibility("faces=(on"); }},
        {"null options", [&] { lib.set_color(nullptr); }},
        {"camera not finite", [&] { lib.set_camera_position(std::nan(""), 0, 0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string said = messages(c.call);
        // Searching backwards from position 0 can match only at the start, so this checks that the
        // message begins with the prefix.
        EXPECT_EQ(said.rfind("hoops32: ", 0), 0u) << said;
        const Attributes& after = lib.segments().at("/driver/x11/w").attributes;
        EXPECT_TRUE(same(after.face_diffuse, before.face_diffuse));
        EXPECT_TRUE(same(after.text_color, before.text_color));
        EXPECT_EQ(after.subscreen.left, before.subscreen.left);
        EXPECT_EQ(after.debug, before.debug);
        EXPECT_EQ(after.edges_visible, before.edges_visible);
        EXPECT_EQ(after.camera_position.x, before.camera_position.x);
    }

    // Sizes have to be checked one by one and not only by their product: -2 times -2 gives 4, just
    // the number of points in the square, and 2^30 times 2^30 is 2^60, far beyond an int.
    struct Geometry {
        const char* what;
        std::function<void()> call;
    } geometry[] = {
        {"mesh without rows", [&] { lib.insert_mesh(0, 4, kFlatSquare); }},
        {"mesh of negative size", [&] { lib.insert_mesh(-2, -2, kFlatSquare); }},
        {"mesh beyond the limit", [&] { lib.insert_mesh(1 << 30, 1 << 30, kFlatSquare); }},
        {"mesh without points", [&] { lib.insert_mesh(2, 2, nullptr); }},
        {"text without text", [&] { lib.insert_text(0, 0, 0, nullptr); }},
        {"text at infinity", [&] { lib.insert_text(std::numeric_limits<double>::infinity(), 0, 0, "x"); }},
    };
    for (const Geometry& g : geometry) {
        SCOPED_TRACE(g.what);
        EXPECT_NE(messages(g.call), "");
        EXPECT_TRUE(lib.segments().at("/driver/x11/w").meshes.empty());
        EXPECT_TRUE(lib.segments().at("/driver/x11/w").texts.empty());
    }
}

// The steps build on each other: the failures come first, while no segment is open, then the
// aliases are mended and names are resolved against the segment opened last.
TEST_F(HoopsLibrary, SegmentNamesAndAliases)
{
    lib.set_system_options("no message limit");
    EXPECT_NE(messages([&] { lib.set_color("faces=red"); }), "") << "no segment open yet";
    EXPECT_NE(messages([&] { lib.open_segment("?nowhere"); }), "");
    EXPECT_NE(messages([&] { lib.define_alias("picture", "/x"); }), "") << "alias names begin with ?";
    EXPECT_NE(messages([&] { lib.define_alias("?a/b", "/x"); }), "");
    EXPECT_NE(messages([&] { lib.define_alias(nullptr, "/x"); }), "");
    EXPECT_NE(messages([&] { lib.enable_event("?picture", "q"); }), "") << "only any key";

    // Each alias names the other, so following "?a" would never reach a real path; open_segment()
    // has to notice this and give up.
    lib.define_alias("?a", "?b");
    lib.define_alias("?b", "?a");
    EXPECT_NE(messages([&] { lib.open_segment("?a/x"); }), "") << "a loop of aliases";
    EXPECT_EQ(lib.current_segment(), "");

    // Defining "?b" again replaces its old target and breaks the loop. "?a/scene/" now goes
    // through "?b" to "/driver/x11/one/scene", and the slash at the end is dropped.
    lib.define_alias("?b", "/driver/x11/one");
    lib.open_segment("?a/scene/");
    EXPECT_EQ(lib.current_segment(), "/driver/x11/one/scene");
    // A name without a leading slash or question mark is taken below the current segment.
    lib.open_segment("part");
    EXPECT_EQ(lib.current_segment(), "/driver/x11/one/scene/part");
    EXPECT_NE(messages([&] { lib.open_segment("/a//b"); }), "");
    // The empty part between the two slashes makes the name invalid, and a failed open leaves the
    // current segment in place.
    EXPECT_EQ(lib.current_segment(), "/driver/x11/one/scene/part");

    // Starts non-empty to show that a failed wait clears it. The only enable_event() call above
    // was refused, so there is nothing to wait for.
    char buffer[8] = "x";
    std::string said = messages([&] { lib.await_event(buffer, sizeof buffer); });
    EXPECT_NE(said.find("no event is enabled"), std::string::npos);
    EXPECT_STREQ(buffer, "");
}

// With no segment open, each set_color() call is an error worth one line, which makes the lines
// easy to count.
TEST_F(HoopsLibrary, MessagesStopAtTheLimitUnlessLifted)
{
    std::string said = messages([&] {
        for (int i = 0; i < 25; ++i) lib.set_color("faces=red");
    });
    // One line for each message up to the limit, plus the notice that it has been reached. The 25
    // calls must exceed the default limit for the notice to appear.
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), kDefaultMessageLimit + 1);
    EXPECT_NE(said.find("message limit reached"), std::string::npos);

    lib.set_system_options("no message limit");
    said = messages([&] {
        for (int i = 0; i < 25; ++i) lib.set_color("faces=red");
    });
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 25);

    // A new limit does not restart the count. More than 2 messages have already been shown, so all
    // five calls stay silent, without even a notice.
    lib.set_system_options("message limit = 2");
    said = messages([&] {
        for (int i = 0; i < 5; ++i) lib.set_color("faces=red");
    });
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 0) << "27 messages already shown";
}

// ---------------------------------------------------------------- renderer

namespace {

// Edges and markers are switched off so that the pixels tested show the face alone; the camera and
// light keep their defaults.
Segment square_at(float z, Rgb color)
{
    Segment s;
    s.attributes.face_diffuse = color;
    s.attributes.edges_visible = false;
    s.attributes.markers_visible = false;
    Mesh m;
    m.rows = m.columns = 2;
    m.points.assign(std::begin(kFlatSquare), std::end(kFlatSquare));
    // Every third number from index 2 is a z, so this moves the whole square to the given depth.
    for (std::size_t i = 2; i < m.points.size(); i += 3) m.points[i] = z;
    s.meshes.push_back(m);
    return s;
}

// Three bytes per pixel, in rows from the top. The pointer leads into the image, so it may be used
// only while that image exists.
const std::uint8_t* pixel(const Image& image, int x, int y)
{
    return &image.rgb[(std::size_t(y) * image.width + x) * 3];
}

}  // namespace

TEST(HoopsRender, SubscreenToPixels)
{
    // Screen coordinates run from -1 to 1 with y up. Across, (-0.8 + 1) / 2 * 1280 gives 128 and
    // the width is 768. Down, the edges lie at 102.4 and 716.8, so rows 102 to 717 give a height
    // of 615; rounding the height of 614.4 by itself would give 614.
    PixelBox box = subscreen_pixels({-0.8, 0.4, -0.4, 0.8}, 1280, 1024);
    EXPECT_EQ(box.x, 128);
    EXPECT_EQ(box.y, 102);
    EXPECT_EQ(box.width, 768);
    EXPECT_EQ(box.height, 615);
    // The default subscreen is the whole screen.
    box = subscreen_pixels({}, 640, 480);
    EXPECT_EQ(box.x, 0);
    EXPECT_EQ(box.width, 640);
    EXPECT_EQ(box.height, 480);
}

TEST(HoopsRender, NearerFaceWinsWhateverTheOrder)
{
    // Default camera at z = -5 looking along +z. The near square faces the
    // camera at z = -1; the far one is tilted about y (so it is shaded
    // differently) and crosses the centre at z = 1.
    Segment near_square = square_at(-1, {0, 1, 0});
    Segment far_square = square_at(0, {0, 1, 0});
    // Sets z = 1 - 0.5 * x, running from 1.5 at the left edge to 0.5 at the right, so the tilted
    // square stays behind the near one everywhere.
    for (std::size_t i = 0; i < far_square.meshes[0].points.size(); i += 3)
        far_square.meshes[0].points[i + 2] = 1.0f - 0.5f * far_square.meshes[0].points[i];
    // The temporary image lives until the end of the full expression, so the byte must be read
    // here and the pointer not kept.
    const std::uint8_t near_green = pixel(render(near_square, 100, 100), 50, 50)[1];
    const std::uint8_t far_green = pixel(render(far_square, 100, 100), 50, 50)[1];
    // Both squares have the same colour, so if their shades were equal the loop below could not
    // tell which of them won.
    ASSERT_NE(near_green, far_green);
    for (bool near_first : {true, false}) {
        SCOPED_TRACE(near_first);
        Segment scene = near_square;
        scene.meshes = near_first ? std::vector<Mesh>{near_square.meshes[0], far_square.meshes[0]}
                                  : std::vector<Mesh>{far_square.meshes[0], near_square.meshes[0]};
        EXPECT_EQ(pixel(render(scene, 100, 100), 50, 50)[1], near_green);
    }
}

TEST(HoopsRender, FacesAreLitOnBothSidesAndTextIsOnTop)
{
    Segment s = square_at(0, {0, 1, 0});
    Image front = render(s, 100, 100);
    // The same square with its winding reversed is seen from its back.
    std::swap(s.meshes[0].points[0], s.meshes[0].points[3]);
    // The two points of each row differ only in x, so swapping these numbers swaps the points. The
    // outline stays the same while the winding, and with it the computed normal, turns round.
    std::swap(s.meshes[0].points[6], s.meshes[0].points[9]);
    Image back = render(s, 100, 100);
    EXPECT_EQ(pixel(front, 50, 50)[1], pixel(back, 50, 50)[1]);
    EXPECT_GT(pixel(front, 50, 50)[1], 128);
    EXPECT_EQ(pixel(front, 50, 50)[0], 0);
    EXPECT_EQ(pixel(front, 0, 0)[1], 0) << "the field is wider than the square";

    s.attributes.text_color = {1, 0, 0};
    s.texts.push_back({{0, 0, 5}, "#"});  // behind the square, shown anyway
    Image with_text = render(s, 100, 100);
    long red = 0;
    // The text is anchored on the camera's axis and so appears around the centre of the picture.
    // The face has no red of its own, as checked above, so each pixel counted belongs to the text.
    for (int y = 40; y < 60; ++y)
        for (int x = 40; x < 60; ++x) red += pixel(with_text, x, y)[0] == 255;
    EXPECT_GT(red, 5);
}

TEST(HoopsRender, BadGeometryIsSkippedWithoutHarm)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Still a finite float, but close to the largest one (about 3.4e38), so even doubling it
    // overflows to infinity. A check of the input for finite values alone would let it through.
    const float huge = 3e38f;
    for (float bad : {nan, inf, huge, -huge}) {
        SCOPED_TRACE(bad);
        Segment s = square_at(0, {0, 1, 0});
        // Switched on so that the edge and marker drawing meets the bad point as well as the
        // faces.
        s.attributes.edges_visible = s.attributes.markers_visible = true;
        s.meshes[0].points[0] = bad;
        s.texts.push_back({{double(bad), 0, 0}, "x"});
        Mesh degenerate;
        // A single row has no cells and so no faces, and its three points also coincide, which
        // gives its edges no length.
        degenerate.rows = 1;
        degenerate.columns = 3;
        degenerate.points.assign(9, 0.5f);
        s.meshes.push_back(degenerate);
        Image image = render(s, 64, 48);
        EXPECT_EQ(image.width, 64);
        // What is drawn is left open; the test asks only that rendering ends and returns a picture
        // of the full size.
        EXPECT_EQ(image.rgb.size(), 64u * 48u * 3u);
    }
}
