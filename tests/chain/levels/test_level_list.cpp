// The level list in process: the stepped list of level_list and of its
// earlier form level_list_old, which differ only in how the list ends on the
// bottom, and the tool's level file, which both read alike.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "chain/levels/levels.h"
#include "services/environment.h"
#include "services/fileunits.h"
#include "tests/support/temp_dir.h"

namespace {

constexpr int kTool = 3;

// A work zone in a temporary directory, for the tool's level file.
class LevelZone {
public:
    LevelZone() : dir_("kmr-levels-") {
        setenv("KMRZONE", dir_.path().c_str(), 1);
        setenv("KMRUNITS", "mm", 1);
        env_testing::reset();
    }
    ~LevelZone() {
        unsetenv("KMRZONE");
        unsetenv("KMRUNITS");
        env_testing::reset();
    }
    void levelFile(const std::string& rows) { kmrtest::write_file(dir_.file("outil3.niv"), rows); }

private:
    kmrtest::TempDir dir_;
};

using ListRoutine = void (*)(float, float, float, int&, std::vector<float>&, int, int, float);

std::vector<float> levels_of(ListRoutine routine, float top, float bottom, float step) {
    std::vector<float> levels;
    int nlev = -1;
    routine(top, bottom, step, nlev, levels, kTool, free_unit(), 0.05f);
    EXPECT_EQ(nlev, static_cast<int>(levels.size()));
    return levels;
}

TEST(LevelList, TheEarlierFormEndsTheSteppedListOnTheBottom) {
    struct Case {
        float top, bottom, step;
        std::vector<float> current;  // level_list
        std::vector<float> earlier;  // level_list_old
    };
    const std::vector<Case> cases = {
        // The last level 1 above the bottom: left as it is (1 is not more
        // than min(3 / 2, 1)), or replaced by the bottom (within 1.0).
        {10, 0, 3, {10, 7, 4, 1}, {10, 7, 4, 0}},
        // 2 above the bottom: both append it.
        {10, 0, 4, {10, 6, 2, 0}, {10, 6, 2, 0}},
        // 1 above it at step 1.5: appended beyond the gap 0.75, or replaced.
        {10, 0, 1.5f, {10, 8.5f, 7, 5.5f, 4, 2.5f, 1, 0}, {10, 8.5f, 7, 5.5f, 4, 2.5f, 0}},
        // A last level on the bottom itself: kept, or replaced by itself.
        {10, 0, 5, {10, 5, 0}, {10, 5, 0}},
        // A top below the bottom gives no stepped level: the bottom alone.
        {-5, 0, 3, {0}, {0}},
    };
    LevelZone zone;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.top << " " << c.bottom << " " << c.step);
        std::vector<float> current = levels_of(level_list, c.top, c.bottom, c.step);
        std::vector<float> earlier = levels_of(level_list_old, c.top, c.bottom, c.step);
        ASSERT_EQ(current.size(), c.current.size());
        for (std::size_t i = 0; i < current.size(); ++i) EXPECT_FLOAT_EQ(current[i], c.current[i]) << i;
        ASSERT_EQ(earlier.size(), c.earlier.size());
        for (std::size_t i = 0; i < earlier.size(); ++i) EXPECT_FLOAT_EQ(earlier[i], c.earlier[i]) << i;
    }
}

TEST(LevelList, BothFormsReadTheLevelFileAlike) {
    LevelZone zone;
    zone.levelFile("30 10 5\r\n8 2 3\r\n");
    const std::vector<float> current = levels_of(level_list, 40, 0, 3);
    EXPECT_EQ(current, (std::vector<float>{30, 25, 20, 15, 10, 8, 5, 2}));
    EXPECT_EQ(levels_of(level_list_old, 40, 0, 3), current);
}

} // namespace
