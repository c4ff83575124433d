// The roughing chain's tool path checked by collcheck: the chain's stages
// run on a sample work zone and the curve-file reader writes the passes as
// the tool's point list; collcheck with its default offset finds no collision along them,
// and the same path with one point moved into the part collides there.
#if defined(KMR_HAVE_SAMPLEZONE) && defined(KMR_HAVE_CHAIN)
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "stores/pointlist.h"
#include "tests/collision/support_zone.h"
#include "tests/support/temp_dir.h"
#include "tools/samplezone/samplezone.h"

namespace {

constexpr double kOffset = 2.0;      // collcheck's default
constexpr double kResolution = 1.55; // its default step 1, chord 0.5, and the faces' chord 0.05
constexpr double kIntoPart = 0.5;    // how much deeper the moved point goes

struct Record {
    float x, y, z;
    int code;
};

// The records of a point list (header dropped); false when none.
bool readPointList(const std::string& name, std::vector<Record>& records) {
    std::ifstream in(name);
    std::string line;
    if (!std::getline(in, line)) return false;
    Record r;
    while (in >> r.x >> r.y >> r.z >> r.code) records.push_back(r);
    return !records.empty();
}

class ChainPath : public ::testing::TestWithParam<const char*> {};

TEST_P(ChainPath, PassesWithoutCollisionAndCollidesWhereAPointEntersThePart) {
    kmrtest::TempDir temp("kmr-collision-chain-");
    const std::string zone = temp.path() + "/zone";
    const std::string build = KMR_BUILD_DIR;
    colltest::RunResult made = colltest::runProgramIn(build + "/tools/samplezone/samplezone", temp.path(),
                                                      {"PATH=/usr/bin:/bin"}, {"sample", GetParam(), "--zone", zone});
    ASSERT_EQ(made.status, 0) << made.out << made.err;
    const std::vector<std::string> env = colltest::environmentOf(zone + "/zone.env");
    // The chain's stages in the zone, then its passes as tool 1's point list.
    const std::vector<std::vector<std::string>> stages{
        {build + "/chain/levels/qmt98a"},
        {build + "/tools/samplezone/samplezone", "pieces", "--zone", zone},
        {build + "/chain/pockets/qmt98b"},
        {build + "/chain/passes/qmt98c"},
        {build + "/tools/curvereader/curvereader", zone + "/tmp/qmt.bin", "--res", "1"}};
    for (const auto& stage : stages) {
        colltest::RunResult r = colltest::runProgramIn(stage[0], zone, env, {stage.begin() + 1, stage.end()});
        ASSERT_EQ(r.status, 0) << stage[0] << "\n" << r.out << r.err;
    }
    std::vector<Record> path;
    std::size_t points = 0;
    if (readPointList(zone + "/outil1.res", path))
        points = std::count_if(path.begin(), path.end(), [](const Record& r) { return r.code == kPointCode; });
    ASSERT_GT(points, 0u) << "the roughing chain gives no passes on the sample " << GetParam();

    // The reader's point list as it is, with its four header fields.
    std::vector<colltest::PathRecord> records;
    for (const Record& r : path) records.push_back({r.x, r.y, r.z, r.code});
    colltest::RunResult clear = colltest::runCollcheckIn(zone, env, {"1"});
    ASSERT_EQ(clear.status, 0) << clear.err;
    EXPECT_NE(clear.out.find(" *** NO COLLISION DETECTED ***\n"), std::string::npos) << clear.out;

    // A point of the middle of the path whose exact drop height lies
    // highest above it, moved below that height by the offset, the
    // resolution and a little more.
    samplezone::ZoneSpec zone_spec;
    std::string error;
    ASSERT_TRUE(samplezone::read_zone_spec(zone, zone_spec, error)) << error;
    auto part = samplezone::make_analytic_part(zone_spec.part);
    ASSERT_TRUE(part);
    samplezone::Cutter cutter = samplezone::Cutter::of_kind(zone_spec.tool, zone_spec.radius, zone_spec.corner);
    const double centre = cutter.parameter3();  // the passes carry the corner's centre height
    std::size_t best = 0;
    double bestLow = 0, bestGap = -1e9;
    for (std::size_t k = path.size() / 3; k < 2 * path.size() / 3; ++k) {
        if (path[k].code != kPointCode) continue;
        double low = 1e9;
        for (double dx : {-kResolution, 0.0, kResolution})
            for (double dy : {-kResolution, 0.0, kResolution}) {
                auto h = part->drop(cutter, path[k].x + dx, path[k].y + dy);
                low = std::min(low, h ? *h : -1e9);
            }
        double gap = low + centre - path[k].z;
        if (gap > bestGap) {
            bestGap = gap;
            bestLow = low;
            best = k;
        }
    }
    ASSERT_GT(bestLow, -1e8);
    records[best].z = static_cast<float>(bestLow + centre - kOffset - kResolution - kIntoPart);
    colltest::writeToolpathFile(zone + "/outil1.res", records);
    colltest::RunResult hit = colltest::runCollcheckIn(zone, env, {"1"});
    const std::string position = std::to_string(best + 2);
    EXPECT_NE(hit.out.find(" ***   tool position : " + position + " \n"), std::string::npos) << hit.out;
    EXPECT_EQ(kmrtest::read_file(zone + "/outil1.col"), position + " : COLLIDING TOOL POSITION\r\n");
}

INSTANTIATE_TEST_SUITE_P(Samples, ChainPath, ::testing::Values("boss", "hemisphere", "wall"));

} // namespace
#endif
