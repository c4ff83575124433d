// Outlines of levels: where the crossings lie, how the loops turn, and the
// outlines from a grid without the part.
#include <gtest/gtest.h>

#include <cmath>

#include "tools/samplezone/samplezone.h"

namespace sz = samplezone;

namespace {

// A grid from (0, 0) at pitch 1, n points a side.
sz::GridSpec unit_grid(int n) {
    sz::GridSpec g;
    g.x0 = 0;
    g.y0 = 0;
    g.pitch = 1;
    g.nx = n;
    g.ny = n;
    return g;
}

double signed_area(const std::vector<sz::Vec2>& loop) {
    double a = 0;
    for (std::size_t i = 0; i < loop.size(); ++i) {
        const sz::Vec2& p = loop[i];
        const sz::Vec2& q = loop[(i + 1) % loop.size()];
        a += p.x * q.y - q.x * p.y;
    }
    return a / 2;
}

TEST(Outline, TheBossAtTwentyIsItsCircle) {
    auto part = sz::make_analytic_part("boss");
    sz::GridSpec g = sz::grid_over(part->box(), 1.0);
    // The part's own surface (a flat end, r = 0): the boss's rim. A ball of
    // radius 3: its centre stays above 20 up to 3 beyond the rim (on the
    // plate it lies at 13).
    struct Case {
        double ball, radius;
    };
    for (Case c : {Case{0, 15}, Case{3, 18}}) {
        auto loops = sz::level_outline(*part, c.ball, 20, g);
        ASSERT_EQ(loops.size(), 1u) << c.ball;
        EXPECT_GT(signed_area(loops[0]), 0) << "counter-clockwise";
        EXPECT_NEAR(signed_area(loops[0]), M_PI * c.radius * c.radius, 2 * M_PI * c.radius * 0.5);
        for (const sz::Vec2& p : loops[0]) EXPECT_NEAR(std::hypot(p.x - 40, p.y - 40), c.radius, 1e-6);
    }
}

TEST(Outline, APocketIsAHoleTurningClockwise) {
    auto part = sz::make_analytic_part("boss");
    sz::GridSpec g = sz::grid_over(part->box(), 1.0);
    // Between the pocket's floor (4) and the plate's top (10): the plate's
    // boundary and the pocket's walls.
    auto loops = sz::level_outline(*part, 0, 7, g);
    ASSERT_EQ(loops.size(), 2u);
    int outer = signed_area(loops[0]) > 0 ? 0 : 1;
    const auto& hole = loops[1 - outer];
    EXPECT_NEAR(signed_area(loops[outer]), 120.0 * 80.0, 1e-6);
    EXPECT_NEAR(signed_area(hole), -30.0 * 40.0, 30 + 40);
    for (const sz::Vec2& p : hole) {
        double to_wall = std::min({std::fabs(p.x - 75), std::fabs(p.x - 105), std::fabs(p.y - 20), std::fabs(p.y - 60)});
        EXPECT_LT(to_wall, 1e-6) << p.x << ", " << p.y;
    }
    // Above everything: nothing. At the top: the boss's top within the touch.
    EXPECT_TRUE(sz::level_outline(*part, 0, 30, g).empty());
    EXPECT_EQ(sz::level_outline(*part, 0, 25, g).size(), 1u);
}

TEST(Outline, FromAGridAloneCrossingsAreInterpolated) {
    // A 4 x 4 grid with one high point in the middle: a diamond around it.
    const sz::GridSpec g = unit_grid(3);
    std::vector<double> h(9, 0.0);
    h[4] = 2.0;
    auto loops = sz::level_outline_from_grid(h, g, 1.0 + sz::kLevelTouch);
    ASSERT_EQ(loops.size(), 1u);
    ASSERT_EQ(loops[0].size(), 4u);
    for (const sz::Vec2& p : loops[0]) EXPECT_NEAR(std::fabs(p.x - 1) + std::fabs(p.y - 1), 0.5, 1e-12);
    EXPECT_GT(signed_area(loops[0]), 0);
    // Points without material never count as inside.
    h[4] = sz::kNoMaterial;
    EXPECT_TRUE(sz::level_outline_from_grid(h, g, 1.0).empty());
    // A saddle: two opposite corners of one cell high. The cell's centre,
    // the mean of its corners, decides whether they join.
    sz::GridSpec s = g;
    s.nx = 2;
    s.ny = 2;
    std::vector<double> saddle = {2, 0, 0, 2};
    EXPECT_EQ(sz::level_outline_from_grid(saddle, s, 0.5).size(), 1u);   // centre 1 > 0.5: joined
    EXPECT_EQ(sz::level_outline_from_grid(saddle, s, 1.5).size(), 2u);   // centre 1 < 1.5: apart
}

}  // namespace

TEST(Outline, CornersBetweenGridPointsAreKept) {
    // A triangular pillar (its top face at 10) on a plate (at 0), its
    // corners off the grid, one of them sharp. The level's outline comes
    // through every corner: a chord between two grid crossings would cut
    // a corner off and let the tool's axis come too near the material.
    const sz::Vec2 a{3.3, 2.2}, b{27.1, 9.7}, c{5.4, 17.9};
    std::vector<sz::Triangle> t;
    t.push_back({{{a.x, a.y, 10}, {b.x, b.y, 10}, {c.x, c.y, 10}}});
    t.push_back({{{0, 0, 0}, {30, 0, 0}, {30, 20, 0}}});
    t.push_back({{{0, 0, 0}, {30, 20, 0}, {0, 20, 0}}});
    sz::MeshPart part(t);
    sz::GridSpec g = sz::grid_over(part.box(), 1.0);
    for (bool free_space : {false, true}) {
        auto loops = free_space ? sz::free_space_outline(part, 0, 5, g) : sz::level_outline(part, 0, 5, g);
        const std::vector<sz::Vec2>* pillar = nullptr;
        for (const auto& loop : loops)
            for (const sz::Vec2& p : loop)
                if (std::fabs(p.x - 15) < 5 && std::fabs(p.y - 10) < 5) pillar = &loop;
        ASSERT_NE(pillar, nullptr) << free_space;
        for (const sz::Vec2& corner : {a, b, c}) {
            double nearest = 1e9;
            for (const sz::Vec2& p : *pillar) nearest = std::min(nearest, std::hypot(p.x - corner.x, p.y - corner.y));
            EXPECT_LT(nearest, 0.01) << "corner " << corner.x << ", " << corner.y << (free_space ? " (space)" : "");
        }
    }
}

namespace {

TEST(Outline, ThePiecesLoopOnTheGridsEdgeMovesOutWhereItLeavesThePartsOutline) {
    // A grid 0..10 x 0..10. The loop runs along the grid's edge from (4, 0)
    // round to (0, 0) and (0, 4), then along the part's outline back to
    // (4, 0). Its points on the edge move out by 2, but for the two where
    // it leaves the edge for the outline; the outline's points stay.
    const sz::GridSpec g = unit_grid(11);
    std::vector<sz::Vec2> loop = {{4, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 4}, {2, 2}, {4, 0}};
    sz::move_out_of_grid_edge(loop, g, 2);
    const std::vector<sz::Vec2> moved = {{4, 0}, {12, -2}, {12, 12}, {-2, 12}, {0, 4}, {2, 2}, {4, 0}};
    ASSERT_EQ(loop.size(), moved.size());
    for (std::size_t i = 0; i < loop.size(); ++i) {
        EXPECT_DOUBLE_EQ(loop[i].x, moved[i].x) << i;
        EXPECT_DOUBLE_EQ(loop[i].y, moved[i].y) << i;
    }
    // A loop wholly on the edge is the grid's box grown by 2.
    std::vector<sz::Vec2> box = {{0, 0}, {5, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}};
    sz::move_out_of_grid_edge(box, g, 2);
    EXPECT_DOUBLE_EQ(box[1].y, -2);
    EXPECT_DOUBLE_EQ(box[0].x, -2);
    EXPECT_DOUBLE_EQ(box[5].x, -2);
    EXPECT_DOUBLE_EQ(box[3].x, 12);
    EXPECT_DOUBLE_EQ(box[3].y, 12);
}

// A prism standing on the plate: the quad q (counter-clockwise) raised to z.
void add_prism(std::vector<sz::Triangle>& t, const sz::Vec2 (&q)[4], double z) {
    t.push_back({{{q[0].x, q[0].y, z}, {q[1].x, q[1].y, z}, {q[2].x, q[2].y, z}}});
    t.push_back({{{q[0].x, q[0].y, z}, {q[2].x, q[2].y, z}, {q[3].x, q[3].y, z}}});
    for (int k = 0; k < 4; ++k) {
        const sz::Vec2& a = q[k];
        const sz::Vec2& b = q[(k + 1) % 4];
        t.push_back({{{a.x, a.y, 0}, {b.x, b.y, 0}, {b.x, b.y, z}}});
        t.push_back({{{a.x, a.y, 0}, {b.x, b.y, z}, {a.x, a.y, z}}});
    }
}

// Turns of the loops round p: 1 inside the material's outline, 0 outside.
int winding(const std::vector<std::vector<sz::Vec2>>& loops, sz::Vec2 p) {
    int w = 0;
    for (const auto& loop : loops)
        for (std::size_t i = 0; i < loop.size(); ++i) {
            const sz::Vec2& a = loop[i];
            const sz::Vec2& b = loop[(i + 1) % loop.size()];
            double side = (b.x - a.x) * (p.y - a.y) - (p.x - a.x) * (b.y - a.y);
            if (a.y <= p.y && b.y > p.y && side > 0) ++w;
            if (a.y > p.y && b.y <= p.y && side < 0) --w;
        }
    return w;
}

}  // namespace

TEST(Outline, SliversBetweenGridPointsAreKept) {
    // Ridges 10 high on a plate, narrower than the pitch and lying between
    // grid lines, so that no grid point falls on one: along y between
    // x = 10 and 11, along x between y = 4 and 5, and one slanting across
    // the grid lines. At level 5 each is material the tool must not run
    // over, though every grid point around it is free.
    const sz::Vec2 along_y[4] = {{10.2, 4.6}, {10.7, 4.6}, {10.7, 15.3}, {10.2, 15.3}};
    const sz::Vec2 along_x[4] = {{14.3, 4.2}, {26.6, 4.2}, {26.6, 4.6}, {14.3, 4.6}};
    const sz::Vec2 slanting[4] = {{15.2, 8.1}, {15.5, 7.9}, {25.5, 17.9}, {25.2, 18.1}};
    std::vector<sz::Triangle> t;
    t.push_back({{{0, 0, 0}, {30, 0, 0}, {30, 20, 0}}});
    t.push_back({{{0, 0, 0}, {30, 20, 0}, {0, 20, 0}}});
    for (const auto* q : {&along_y, &along_x, &slanting}) add_prism(t, *q, 10);
    sz::MeshPart part(t);
    sz::GridSpec g = sz::grid_over(part.box(), 1.0);
    for (bool free_space : {false, true}) {
        auto loops = free_space ? sz::free_space_outline(part, 0, 5, g) : sz::level_outline(part, 0, 5, g);
        const int material = free_space ? 0 : 1;
        for (const auto* q : {&along_y, &along_x, &slanting}) {
            const sz::Vec2 a{0.5 * ((*q)[0].x + (*q)[1].x), 0.5 * ((*q)[0].y + (*q)[1].y)};
            const sz::Vec2 b{0.5 * ((*q)[2].x + (*q)[3].x), 0.5 * ((*q)[2].y + (*q)[3].y)};
            // Along the ridge's middle line, its ends within 0.05.
            const double len = std::hypot(b.x - a.x, b.y - a.y);
            for (double s = 0.05; s <= len - 0.05; s += 0.05) {
                const sz::Vec2 p{a.x + (b.x - a.x) * s / len, a.y + (b.y - a.y) * s / len};
                ASSERT_EQ(winding(loops, p), material)
                    << "(" << p.x << ", " << p.y << ")" << (free_space ? " (space)" : "");
            }
        }
        // Beside the ridges the plate is free.
        for (sz::Vec2 p : {sz::Vec2{10.0, 10.0}, sz::Vec2{10.9, 10.0}, sz::Vec2{20.0, 4.0}, sz::Vec2{20.0, 4.8},
                           sz::Vec2{20.0, 12.0}, sz::Vec2{21.0, 13.0}})
            EXPECT_EQ(winding(loops, p), free_space ? 1 : 0) << "(" << p.x << ", " << p.y << ")";
    }
}

TEST(Outline, ManyLevelsAtOnceAreTheLevelsOneByOne) {
    auto part = sz::make_analytic_part("boss");
    sz::GridSpec g = sz::grid_over(part->box(), 1.0);
    const std::vector<double> levels = {2, 7, 12, 20, 26};
    const auto all = sz::free_space_outlines(*part, 3, levels, g, 3);
    ASSERT_EQ(all.size(), levels.size());
    for (std::size_t k = 0; k < levels.size(); ++k) {
        const auto one = sz::free_space_outline(*part, 3, levels[k], g, 1);
        ASSERT_EQ(all[k].size(), one.size()) << levels[k];
        for (std::size_t l = 0; l < one.size(); ++l) {
            ASSERT_EQ(all[k][l].size(), one[l].size()) << levels[k];
            for (std::size_t i = 0; i < one[l].size(); ++i) {
                EXPECT_EQ(all[k][l][i].x, one[l][i].x);
                EXPECT_EQ(all[k][l][i].y, one[l][i].y);
            }
        }
    }
}
