// STL files: both forms read back what was written, broken files are
// refused with a message, and the sections of an STL of the plate with its
// boss agree with the analytic part's within the chord error.
#include <gtest/gtest.h>

#include <cmath>

#include "tests/support/temp_dir.h"
#include "tests/tools/samplezone/support_samplezone.h"
#include "tools/samplezone/samplezone.h"

namespace sz = samplezone;

namespace {

TEST(Stl, BinaryAndAsciiReadBackWhatWasWritten) {
    kmrtest::TempDir dir("sz-stl-");
    auto part = sz::make_analytic_part("hemisphere");
    auto triangles = part->tessellate(1.0);
    for (bool ascii : {false, true}) {
        std::string path = dir.file(ascii ? "a.stl" : "b.stl");
        std::string error;
        ASSERT_TRUE(sz::write_stl(path, triangles, ascii, error)) << error;
        auto back = sz::read_stl(path, error);
        ASSERT_EQ(back.size(), triangles.size()) << error;
        for (std::size_t k = 0; k < back.size(); k += 97)
            for (int v = 0; v < 3; ++v) {
                EXPECT_FLOAT_EQ(static_cast<float>(back[k].v[v].x), static_cast<float>(triangles[k].v[v].x));
                EXPECT_FLOAT_EQ(static_cast<float>(back[k].v[v].z), static_cast<float>(triangles[k].v[v].z));
            }
    }
    // The binary layout: 80 header bytes, the count, 50 bytes a triangle.
    std::string bytes = kmrtest::read_file(dir.file("b.stl"));
    ASSERT_EQ(bytes.size(), 84 + 50 * triangles.size());
    std::uint32_t n = static_cast<unsigned char>(bytes[80]) | static_cast<unsigned char>(bytes[81]) << 8 |
                      static_cast<unsigned char>(bytes[82]) << 16 | static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[83])) << 24;
    EXPECT_EQ(n, triangles.size());
}

TEST(Stl, BrokenFilesAreRefusedWithAMessage) {
    kmrtest::TempDir dir("sz-stl-");
    struct Case {
        const char* name;
        std::string content;
        const char* message;
    };
    std::string short_binary(84, '\0');
    short_binary[80] = 3;  // three triangles announced, none there
    const Case cases[] = {
        {"short.stl", short_binary, "fewer triangles than its count 3"},
        {"tiny.stl", "abc", "too short for a binary STL"},
        {"vertex.stl", "solid x\nfacet normal 0 0 1\nouter loop\nvertex 1 2\nendloop\nendfacet\n", "a vertex without three numbers"},
        {"two.stl", "solid x\nfacet normal 0 0 1\nouter loop\nvertex 1 2 3\nvertex 1 2 3\nendloop\n", "without three vertices"},
        {"empty.stl", "solid x\nfacet\nendsolid x\n", "holds no triangle"},
    };
    for (const Case& c : cases) {
        kmrtest::write_file(dir.file(c.name), c.content);
        std::string error;
        EXPECT_TRUE(sz::read_stl(dir.file(c.name), error).empty()) << c.name;
        EXPECT_NE(error.find(c.message), std::string::npos) << c.name << ": " << error;
    }
    std::string error;
    EXPECT_TRUE(sz::read_stl(dir.file("missing.stl"), error).empty());
    EXPECT_NE(error.find("cannot open STL file"), std::string::npos);
}

// The STL of the plate with the boss, made by the program itself: the drop
// on it agrees with the analytic drop within the chord error + 0.001, except
// where the analytic drop climbs faster than 1 in 1 (within the chord error
// of a wall of the tool-centre surface: there a sideways error of the mesh
// becomes a larger height error).
TEST(Stl, SectionsOfTheBossAgreeWithTheAnalyticPart) {
    kmrtest::TempDir dir("sz-stl-");
    const double chord = 0.05;
    auto run = sztest::samplezone("stl --part boss --chord 0.05 --out " + dir.file("boss.stl"), dir.path());
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("triangles, chord 0.05"), std::string::npos) << run.output;
    std::string error;
    auto triangles = sz::read_stl(dir.file("boss.stl"), error);
    ASSERT_FALSE(triangles.empty()) << error;
    sz::MeshPart mesh(std::move(triangles));
    auto part = sz::make_analytic_part("boss");
    const sz::Cutter cutters[] = {sz::Cutter::flat(5), sz::Cutter::ball(5), sz::Cutter::bull(5, 1.5)};
    const double pitch = sztest::sanitized() ? 1.3 : 0.5;
    for (const sz::Cutter& c : cutters) {
        int compared = 0, left_out = 0;
        double worst = 0;
        for (double x = 0; x <= 120; x += pitch) {
            for (double y = 0; y <= 80; y += pitch) {
                double za = *part->drop(c, x, y);
                bool steep = false;
                for (int k = 0; k < 8 && !steep; ++k) {
                    double a = k * 3.14159265358979 / 4;
                    double zn = *part->drop(c, x + chord * std::cos(a), y + chord * std::sin(a));
                    steep = std::fabs(zn - za) > chord;
                }
                if (steep) {
                    ++left_out;
                    continue;
                }
                auto zm = mesh.drop(c, x, y);
                ASSERT_TRUE(zm.has_value());
                worst = std::max(worst, std::fabs(*zm - za));
                ++compared;
            }
        }
        EXPECT_LT(worst, chord + 0.001) << c.kind_name();
        EXPECT_LT(left_out, compared / 20) << c.kind_name();
    }
}

}  // namespace
