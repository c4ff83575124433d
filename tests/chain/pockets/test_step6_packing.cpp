// Step 6 of qmt98b: the pocket files packed into qmt.rec and qmt.dat.
#include "chain/pockets/steps.h"
#include "tests/chain/pockets/test_step4_zone.h"

#include <gtest/gtest.h>

using namespace steptest;

namespace {

// A pocket file of n records: separators at both ends, points between.
std::vector<Record> pocket_records(int n, float base) {
    std::vector<Record> r;
    r.push_back(xy(kSep, kSep));
    for (int i = 1; i < n - 1; ++i) r.push_back(xy(base + float(i), base - float(i) * 0.5f));
    r.push_back(xy(kSep, kSep));
    return r;
}

std::string fixed_bytes(const std::vector<Record>& records) {
    std::string out;
    for (const Record& r : records) out += r.bytes;
    return out;
}

} // namespace

TEST(Step6Packing, ThreePocketsGiveTheIndexRowsAndThirtyNineRecords) {
    StepZone zone;
    const auto p11 = pocket_records(12, 10.0f);
    const auto p12 = pocket_records(7, 20.0f);
    const auto p21 = pocket_records(20, 30.0f);
    zone.write_records("pm1.1", p11);
    zone.write_records("pm1.2", p12);
    zone.write_records("pm2.1", p21);
    zone.write_records("niv1.tmp", {xy(kSep, kSep)});
    zone.write_records("niv2.tmp", {xy(kSep, kSep)});
    zone.write_records("dz.x", {ints({1, 2})});
    zone.write_records("dz.y", {ints({3, 4})});

    prep_pack_pockets();

    // qmt.dat built by hand: four 32-bit integers a record.
    const std::string dat = segmented_bytes({ints({1, 1, 1, 12}), ints({1, 2, 13, 19}), ints({2, 1, 20, 39})});
    EXPECT_EQ(zone.read("qmt.dat"), dat);

    // qmt.rec: 39 records of 8 bytes (x, y), in packing order.
    std::vector<Record> all = p11;
    all.insert(all.end(), p12.begin(), p12.end());
    all.insert(all.end(), p21.begin(), p21.end());
    ASSERT_EQ(all.size(), 39u);
    const std::string rec = zone.read("qmt.rec");
    EXPECT_EQ(rec.size(), 39u * 8u);
    EXPECT_EQ(rec, fixed_bytes(all));
    // Record 13 starts pocket 1.2 with its separator at byte 96.
    EXPECT_EQ(rec.substr(96, 8), fixed_bytes({xy(kSep, kSep)}));

    for (const char* gone : {"pm1.1", "pm1.2", "pm2.1", "niv1.tmp", "niv2.tmp", "dz.x", "dz.y"})
        EXPECT_FALSE(zone.exists(gone)) << gone;
}

TEST(Step6Packing, AGapInAPocketsNamesEndsItsLevelButALevelWithoutPocketsEndsNothing) {
    StepZone zone;
    // Level 1: pockets 1, 2 and 4 (no 3); level 2: none; level 3: pocket 1.
    zone.write_records("pm1.1", pocket_records(3, 1.0f));
    zone.write_records("pm1.2", pocket_records(4, 2.0f));
    zone.write_records("pm1.4", pocket_records(5, 4.0f));
    zone.write_records("pm3.1", pocket_records(6, 5.0f));
    prep_pack_pockets();
    EXPECT_EQ(zone.read("qmt.dat"),
              segmented_bytes({ints({1, 1, 1, 3}), ints({1, 2, 4, 7}), ints({3, 1, 8, 13})}));
    EXPECT_TRUE(zone.exists("pm1.4"));
    EXPECT_FALSE(zone.exists("pm3.1"));
    const std::string rec = zone.read("qmt.rec");
    ASSERT_EQ(rec.size(), 13u * 8u);
    const auto level3 = pocket_records(6, 5.0f);
    EXPECT_EQ(rec.substr(7 * 8), fixed_bytes(level3));
}

TEST(Step6Packing, AnEmptyPocketFileAndAnOlderLongerQmtRec) {
    StepZone zone;
    // An older qmt.rec of 10 records is opened without being emptied.
    std::vector<Record> old;
    for (int i = 0; i < 10; ++i) old.push_back(xy(-1.0f - float(i), -2.0f));
    zone.write("qmt.rec", fixed_bytes(old));
    zone.write_records("pm1.1", pocket_records(4, 1.0f));
    zone.write_records("pm1.2", {});
    zone.write_records("pm1.3", pocket_records(3, 7.0f));
    prep_pack_pockets();
    EXPECT_EQ(zone.read("qmt.dat"),
              segmented_bytes({ints({1, 1, 1, 4}), ints({1, 2, 0, 4}), ints({1, 3, 5, 7})}));
    const std::string rec = zone.read("qmt.rec");
    ASSERT_EQ(rec.size(), 10u * 8u);
    EXPECT_EQ(rec.substr(7 * 8), fixed_bytes({old[7], old[8], old[9]}));
}
