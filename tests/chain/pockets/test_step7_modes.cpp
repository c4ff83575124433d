// Step 7 of qmt98b: pocket modes and the order of the chains.
#include "chain/pockets/pocket_modes.h"
#include "chain/pockets/steps.h"
#include "tests/chain/pockets/test_step4_zone.h"

#include <gtest/gtest.h>

#include <cstdio>

using namespace steptest;

namespace {

using Pts = std::vector<std::pair<float, float>>;

PocketChain chain_at(int pocket, float sx, float sy, int mode, float cover) {
    PocketChain c;
    c.pockets = {pocket};
    c.start = {sx, sy};
    c.mode = mode;
    c.cover = cover;
    return c;
}

// A zone after step 6: qmt.ccv (0..100), qmt.lev (three levels 5 apart),
// opt00, qmt.dim, and the pockets packed into qmt.rec and qmt.dat.
struct PackedZone {
    StepZone zone;
    std::string rec;
    std::vector<Record> dat;
    int next = 1;

    PackedZone(float stock_xmax) {
        std::vector<Record> ccv = {Record().f(kSep).f(kSep).f(0)};
        for (const auto& p : dense_square(0, 0, 100, 100, true, 10)) ccv.push_back(Record().f(p.first).f(p.second).f(0));
        zone.write_records("qmt.ccv", ccv);
        zone.write("opt00", " 0.0 2.0 0.0 0.0\r\n");
        zone.write("qmt.lev", " 1 -5.0\r\n 2 -10.0\r\n 3 -15.0\r\n");
        zone.write("qmt.dim", " 0.0 " + std::to_string(stock_xmax) + "\r\n 0.0 100.0\r\n");
    }
    void pocket(int k, int j, const Pts& outer) {
        const int first = next;
        auto put = [&](float x, float y) {
            rec += xy(x, y).bytes;
            ++next;
        };
        put(kSep, kSep);
        for (const auto& p : outer) put(p.first, p.second);
        put(outer.front().first, outer.front().second);
        put(kSep, kSep);
        dat.push_back(ints({k, j, first, next - 1}));
    }
    void finish(const std::vector<Record>& chain_form) {
        zone.write("qmt.rec", rec);
        zone.write_records("qmt.dat", dat);
        zone.write_records("qmt.opt", chain_form);
    }
};

} // namespace

TEST(Step7Modes, NextChainByCoverAndDistance) {
    // Index: 1 = (1, 1), 2 = (2, 1), 3 = (2, 2), 4 = (1, 2).
    const std::vector<PocketIndexEntry> index = {{1, 1, 1, 5}, {2, 1, 6, 10}, {2, 2, 11, 15}, {1, 2, 16, 20}};
    const std::vector<float> z = {0.0f, -5.0f, -10.0f};
    const Point2 ref{0.0f, 0.0f};
    const float covered = -5.0f;  // a level-1 pocket holds its start point
    const float open = 0.0f;      // Z[1] + 5: nothing covers it yet

    struct Case {
        const char* what;
        std::vector<PocketChain> chains;
        int expect;
    };
    std::vector<Case> cases = {
        // 40 + 10000 for the mode 3 chain against 45.
        {"mode 3 counts 10000 more",
         {chain_at(2, 40, 0, 3, covered), chain_at(3, 45, 0, 1, covered)}, 2},
        {"the nearer goes first", {chain_at(2, 40, 0, 1, covered), chain_at(3, 45, 0, 1, covered)}, 1},
        {"equal within 0.01: the later", {chain_at(2, 40, 0, 1, covered), chain_at(3, 40.005f, 0, 1, covered)}, 2},
        {"not covered: none", {chain_at(2, 40, 0, 1, open), chain_at(3, 45, 0, 1, open)}, 0},
        {"a level-1 chain later in the scan takes the turn",
         {chain_at(2, 40, 0, 1, covered), chain_at(4, 500, 0, 1, open)}, 2},
        {"an eligible chain after a level-1 chain takes it back",
         {chain_at(4, 500, 0, 1, open), chain_at(2, 40, 0, 1, covered)}, 2},
    };
    for (auto& c : cases) EXPECT_EQ(next_chain(c.chains, index, z, ref), c.expect) << c.what;

    // Placed chains are passed over.
    std::vector<PocketChain> placed = {chain_at(2, 40, 0, 1, covered), chain_at(3, 45, 0, 1, covered)};
    placed[0].placed = true;
    EXPECT_EQ(next_chain(placed, index, z, ref), 2);
}

TEST(Step7Modes, CoverUpdateAndIndexLookup) {
    std::vector<PocketChain> chains = {chain_at(1, 50, 50, 1, 0.0f), chain_at(2, 150, 50, 1, 0.0f),
                                       chain_at(3, 60, 60, 1, 0.0f)};
    chains[2].placed = true;
    PointList region;
    for (const auto& p : square(0, 0, 100, 100, true)) region.push(p.first, p.second);
    chain_cover_update(chains, region, -10.0f);
    EXPECT_EQ(chains[0].cover, -10.0f);
    EXPECT_EQ(chains[1].cover, 0.0f);
    EXPECT_EQ(chains[2].cover, 0.0f);
    chain_cover_update(chains, region, -5.0f); // only ever falls
    EXPECT_EQ(chains[0].cover, -10.0f);

    const std::vector<PocketIndexEntry> index = {{1, 1, 1, 5}, {2, 1, 6, 10}, {2, 1, 11, 15}};
    EXPECT_EQ(pocket_index_find(index, 2, 1), 2);
    EXPECT_EQ(pocket_index_find(index, 1, 1), 1);
    EXPECT_EQ(pocket_index_find(index, 3, 1), 0);
}

TEST(Step7Modes, ADeeperChainWaitsForThePocketAboveIt) {
    PackedZone z(100.0f);
    z.pocket(1, 1, square(10, 10, 90, 90, true));  // index 1
    z.pocket(2, 1, square(10, 10, 40, 40, true));  // index 2
    z.pocket(2, 2, square(60, 60, 90, 90, true));  // index 3
    z.pocket(3, 1, square(65, 65, 85, 85, true));  // index 4
    z.pocket(1, 2, square(150, 0, 160, 10, true)); // index 5, outside the part
    // Chain form: chain 1 of a pocket the index does not know (left out,
    // so chain numbers and positions differ by one), then 1.1 -> 2.1; 3.1
    // alone; 2.2 alone; 1.2 alone.
    z.finish({ints({5, 1, 1}), ints({9999, 9999, 9999}), ints({1, 1, 2}), ints({2, 1, 2}),
              ints({9999, 9999, 9999}), ints({3, 1, 3}), ints({9999, 9999, 9999}), ints({2, 2, 4}),
              ints({9999, 9999, 9999}), ints({1, 2, 5}), ints({9999, 9999, 9999})});
    prep_classify_pockets();
    // After the first chain, the level-1 chain 1.2 (position 4) comes last
    // in the scan and takes the turn; then 2.2, covered by 1.1, and then
    // 3.1, covered by 2.2 only once 2.2 has been placed. Pocket records
    // carry the chain numbers, end records the positions.
    bool ok = false;
    EXPECT_EQ(int_records(z.zone.records("qmt.opt", &ok)),
              (std::vector<std::vector<int>>{{1, 1, 2, 3},
                                             {2, 1, 2, 3},
                                             {9999, 9999, 1, 1},
                                             {1, 2, 5, 1},
                                             {9999, 9999, 4, 4},
                                             {2, 2, 4, 3},
                                             {9999, 9999, 3, 3},
                                             {3, 1, 3, 3},
                                             {9999, 9999, 2, 2}}));
    EXPECT_TRUE(ok);
}

TEST(Step7Modes, AStockWiderThanThePartMakesEveryPocketClosed) {
    // The stock box reaches 2.5 beyond the part on one side: more than
    // 2 max(A1, 1) = 2.
    for (float xmax : {101.5f, 102.5f}) {
        PackedZone z(xmax);
        z.pocket(1, 1, square(150, 0, 160, 10, true));  // outside the part
        z.pocket(1, 2, square(90, 40, 110, 60, true));  // across its outline
        z.finish({ints({1, 1, 1}), ints({9999, 9999, 9999}), ints({1, 2, 2}), ints({9999, 9999, 9999})});
        prep_classify_pockets();
        const int m1 = xmax > 102.0f ? 3 : 1, m2 = xmax > 102.0f ? 3 : 2;
        EXPECT_EQ(int_records(z.zone.records("qmt.opt")),
                  (std::vector<std::vector<int>>{
                      {1, 1, 1, m1}, {9999, 9999, 1, 1}, {1, 2, 2, m2}, {9999, 9999, 2, 2}}))
            << xmax;
    }
}

TEST(Step7Modes, SixHundredChainsAllFindTheirPlace) {
    // Six hundred chains, every one of level 1: after the first one the last
    // chain left in the scan always takes the turn: 1, 600, 599, ..., 2.
    PackedZone z(100.0f);
    std::vector<Record> chain_form;
    const int count = 600;
    for (int j = 1; j <= count; ++j) {
        const float x = float((j - 1) % 30) * 3.0f + 2.0f, y = float((j - 1) / 30) * 4.0f + 2.0f;
        z.pocket(1, j, square(x, y, x + 2.0f, y + 2.0f, true));
        chain_form.push_back(ints({1, j, j}));
        chain_form.push_back(ints({9999, 9999, 9999}));
    }
    z.finish(chain_form);
    prep_classify_pockets();
    const auto out = int_records(z.zone.records("qmt.opt"));
    ASSERT_EQ(out.size(), 2u * count);
    std::vector<int> order;
    for (std::size_t i = 0; i < out.size(); i += 2) {
        EXPECT_EQ(out[i][2], out[i][1]);
        EXPECT_EQ(out[i + 1][2], out[i][1]);
        order.push_back(out[i][1]);
    }
    EXPECT_EQ(order.front(), 1);
    for (int i = 1; i < count; ++i) EXPECT_EQ(order[static_cast<std::size_t>(i)], count + 1 - i);
}

TEST(Step7ModesDeathTest, StopsWithoutAnOuterContourOrQmtRec) {
    {
        PackedZone z(100.0f);
        z.pocket(1, 1, square(10, 10, 90, 90, true));
        z.finish({ints({1, 1, 1}), ints({9999, 9999, 9999})});
        std::remove(z.zone.tmp("qmt.ccv").c_str());
        EXPECT_EXIT(prep_classify_pockets(), ::testing::ExitedWithCode(0), "");
    }
    {
        PackedZone z(100.0f);
        z.pocket(1, 1, square(10, 10, 90, 90, true));
        z.finish({ints({1, 1, 1}), ints({9999, 9999, 9999})});
        std::remove(z.zone.tmp("qmt.rec").c_str());
        EXPECT_EXIT(prep_classify_pockets(), ::testing::ExitedWithCode(1), "");
    }
}
