// Entity table: allocator, link words as bytes, typed blocs and their text.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <unistd.h>

#include "platform/recio.h"
#include "surface/entity_table.h"
#include "tests/support/temp_dir.h"

namespace {

// The four bytes of a link word built by hand: previous in bytes 0-1, next
// in bytes 2-3, each a little-endian 16-bit integer.
std::string link_bytes(int previous, int next) {
    // The signed cast comes first so that a negative link takes its 16-bit two's complement: -10
    // becomes 0xfff6, which is written as f6 then ff.
    auto p = static_cast<std::uint16_t>(static_cast<std::int16_t>(previous));
    auto n = static_cast<std::uint16_t>(static_cast<std::int16_t>(next));
    std::string b(4, '\0');
    b[0] = static_cast<char>(p & 0xff);
    b[1] = static_cast<char>(p >> 8);
    b[2] = static_cast<char>(n & 0xff);
    b[3] = static_cast<char>(n >> 8);
    return b;
}

// Reads the word as an integer pattern, not as a real, so a link that happens to look like a NaN
// comes out unchanged.
std::string word_bytes(int index) {
    std::uint32_t w = entity_bits(index);
    std::string b(4, '\0');
    for (int k = 0; k < 4; ++k) b[static_cast<std::size_t>(k)] = static_cast<char>((w >> (8 * k)) & 0xff);
    return b;
}

// The blocs from 1 along the chain: address, previous, next, free.
struct Bloc {
    int address, previous, next;
    bool free;
    bool operator==(const Bloc& o) const {
        return address == o.address && previous == o.previous && next == o.next && free == o.free;
    }
};
// Follows the next links from address 1 until one is 0, so the end marker at 5000 is the last
// entry. The links have to reach a 0, or the loop would not end.
std::vector<Bloc> chain() {
    std::vector<Bloc> out;
    int a = 1;
    while (true) {
        int p = 0, n = 0;
        link_get_abs(a, p, n);
        out.push_back({a, p, n, link_is_free(a)});
        if (n == 0) break;
        a = n;
    }
    return out;
}

// The table is shared by the tests and cleared before each one, which is why the first allocation
// in them is at address 1.
class EntityTable : public ::testing::Test {
protected:
    void SetUp() override { entity_table_clear(); }
};

TEST_F(EntityTable, SetUpLeavesOneFreeBlocAndTheEndMarkerAsBytes) {
    int a = 0;
    allblc(4998, a);                 // the whole free bloc: 4998 data words
    EXPECT_EQ(a, 1);
    entity_table_clear();
    inialc();
    EXPECT_EQ(entity_word(0), 1.0f);
    EXPECT_EQ(word_bytes(1), std::string("\x00\x00\x88\x13", 4));    // previous 0, next 5000
    EXPECT_EQ(word_bytes(5000), std::string("\x01\x00\x00\x00", 4)); // previous 1, next 0 (used)
    EXPECT_EQ(link_bytes(0, 5000), word_bytes(1));
}

TEST_F(EntityTable, FirstAllocationSplitsTheFreeBloc) {
    int a = 0;
    allblc(8, a);
    EXPECT_EQ(a, 1);
    // Bloc 1 used with next 10: the high half holds -10.
    EXPECT_EQ(word_bytes(1), std::string("\x00\x00\xf6\xff", 4));
    // The link and 8 data words fill words 1 to 9, so the free rest starts at 10 and the end
    // marker must point back to it.
    EXPECT_EQ(word_bytes(10), link_bytes(1, 5000));
    EXPECT_EQ(word_bytes(5000), link_bytes(10, 0));
    std::vector<Bloc> expected = {{1, 0, 10, false}, {10, 1, 5000, true}, {5000, 10, 0, false}};
    EXPECT_EQ(chain(), expected);
}

// A bloc of capacity 11 is 12 words with its link, and a request of 8 needs 9. The 3 words left
// are too few to split off, so the next bloc stays at 13. With capacity 12 there are 4 left, and a
// free bloc starts at 10. Capacity 8 fits exactly and also ends at 10.
TEST_F(EntityTable, RequestsTakeTheWholeBlocUnlessMoreThanThreeWordsRemain) {
    struct Case { int capacity, request, next_of_taken; };
    // A free bloc of the given capacity at address 1 (a used bloc after it).
    for (Case c : {Case{11, 8, 13}, Case{12, 8, 10}, Case{8, 8, 10}}) {
        entity_table_clear();
        int a = 0, guard = 0;
        allblc(c.capacity, a);
        // Without this used bloc, freeing a would merge it with the free space behind and its
        // capacity would be lost.
        allblc(1, guard);
        relblc(a);
        int got = 0;
        allblc(c.request, got);
        EXPECT_EQ(got, 1);
        int p = 0, n = 0;
        link_get_abs(1, p, n);
        EXPECT_EQ(n, c.next_of_taken) << "capacity " << c.capacity;
    }
}

TEST_F(EntityTable, TooLargeRequestsReturnZero) {
    int a = -1;
    allblc(4999, a);
    EXPECT_EQ(a, 0);
    allblc(4998, a);
    EXPECT_EQ(a, 1);
    int b = -1;
    allblc(1, b);
    EXPECT_EQ(b, 0);
}

TEST_F(EntityTable, FreeingMergesWithFreeNeighbours) {
    int a = 0, b = 0, c = 0, d = 0;
    allblc(10, a);
    allblc(10, b);
    allblc(10, c);
    allblc(10, d);
    // Each bloc takes 11 words: a, b, c and d are at 1, 12, 23 and 34, and the free rest starts at
    // 45. Freeing a and c merges nothing while b and d are used.
    relblc(a);
    relblc(c);
    relblc(b);                        // between two free blocs: all three merge
    std::vector<Bloc> expected = {{1, 0, 34, true}, {34, 1, 45, false}, {45, 34, 5000, true},
                                  {5000, 45, 0, false}};
    EXPECT_EQ(chain(), expected);
    relblc(d);
    std::vector<Bloc> one = {{1, 0, 5000, true}, {5000, 1, 0, false}};
    EXPECT_EQ(chain(), one);
}

TEST_F(EntityTable, LinkWordsAreCopiedBitForBit) {
    // A used bloc whose next bloc is at 100 holds -100 (0xff9c) in its high
    // half: as a real that word is a signalling NaN, which a copy through a
    // real value may quieten.
    int a = 0, b = 0;
    // The link and 98 data words fill 1 to 99, so b is at 100.
    allblc(98, a);
    allblc(5, b);
    EXPECT_EQ(word_bytes(1), std::string("\x00\x00\x9c\xff", 4));
    EXPECT_TRUE(std::isnan(entity_word(1)));
    EXPECT_EQ(word_bytes(100), link_bytes(1, -106));
    relblc(b);                        // rewrites bloc 1's next link through the merge
    EXPECT_EQ(word_bytes(1), std::string("\x00\x00\x9c\xff", 4));
    int p = 0, n = 0;
    // link_get keeps the sign of the next link; link_get_abs gives the bare address.
    link_get(1, p, n);
    EXPECT_EQ(p, 0);
    EXPECT_EQ(n, -100);
    EXPECT_EQ(word_bytes(100), link_bytes(1, 5000));
}

TEST_F(EntityTable, ArcAndFrameFreedTogether) {
    int arc = 0, frame = 0;
    alltyp(kBlocArc, arc);
    alltyp(kBlocFrame, frame);
    EXPECT_EQ(arc, 1);
    EXPECT_EQ(frame, 10);
    EXPECT_EQ(typblc(arc), kBlocArc);
    EXPECT_EQ(btbtyp(frame), kBlocFrame);
    // The arc refers to its frame by distance, not by address: 10 - 1 = 9 in word 8. libblc
    // follows it and frees both.
    set_bloc_word(arc, 8, static_cast<float>(frame - arc));
    libblc(arc);
    std::vector<Bloc> one = {{1, 0, 5000, true}, {5000, 1, 0, false}};
    EXPECT_EQ(chain(), one);
}

TEST_F(EntityTable, BlocTextRoundTrip) {
    kmrtest::TempDir dir;
    std::string file = dir.file("blocs.txt");
    int seg = 0;
    alltyp(kBlocSegment, seg);
    for (int k = 2; k <= 9; ++k) set_bloc_word(seg, k, static_cast<float>(k) * 1.5f);
    int comp = 0;
    alltyp_composite(2, comp);
    for (int k = 2; k <= 10; ++k) set_bloc_word(comp, k, static_cast<float>(k));
    set_bloc_word(comp, 4, 2.0f);
    ASSERT_EQ(rt::open(30, file), rt::kOk);
    ecbloc(30, seg);
    ecbloc(30, comp);
    ASSERT_EQ(rt::rewind(30), rt::kOk);
    entity_table_clear();
    int type = 0;
    // The type stands before the words of the bloc; the caller reads it to know what to allocate
    // before libloc fills it.
    ASSERT_EQ(rt::read_list(30, type), rt::kOk);
    EXPECT_EQ(type, kBlocSegment);
    int a = 0;
    alltyp(kBlocSegment, a);
    libloc(30, a, kBlocSegment);
    for (int k = 2; k <= 9; ++k) EXPECT_EQ(bloc_word(a, k), static_cast<float>(k) * 1.5f);
    ASSERT_EQ(rt::read_list(30, type), rt::kOk);
    EXPECT_EQ(type, kBlocComposite);
    // The size of a composite bloc depends on its count, so lincmp must read that between the type
    // and the allocation.
    EXPECT_EQ(lincmp(30), 2);
    int b = 0;
    alltyp_composite(2, b);
    libloc(30, b, kBlocComposite);
    EXPECT_EQ(bloc_word(b, 10), 10.0f);
    ASSERT_EQ(rt::close(30), rt::kOk);
    std::string text = kmrtest::read_file(file);
    EXPECT_EQ(text.substr(0, 15), std::string(" ") + "          27\r\n");
}

// Failures stop the program with the library's messages on the console.
void to_stderr() { dup2(2, 1); }

// EXPECT_EXIT matches the child's standard error, so to_stderr first sends standard output there.
// The star that opens the dmpalc title selects the short form. In the listing, a star after the
// links marks a used bloc; the free one at 10 has none.
TEST(EntityTableDeath, DumpOfTheBlocChain) {
    // The short form: links only; the long form adds the data words.
    EXPECT_EXIT(
        {
            to_stderr();
            entity_table_clear();
            int a = 0;
            alltyp(kBlocArc, a);
            dmpalc("* dbx");
            dmpalc("dbx");
            rt::stop();
        },
        ::testing::ExitedWithCode(0),
        "^ Pile \\* dbx :\n   1 :     0    10\\*\n  10 :     1  5000 \n5000 :    10     0\\*\n Fin de pile\n"
        " Pile dbx :\n\\*+\n   1 :     0    10\\*\n   2 :     14.00\n   3 :      0.00\n");
}

TEST(EntityTableDeath, FailuresNameTheirCause) {
    // The 4990 words and their link leave 8 words before the end marker, too few for this bloc.
    EXPECT_EXIT(
        {
            to_stderr();
            entity_table_clear();
            int a = 0;
            allblc(4990, a);
            alltyp(kBlocRevolution, a);
        },
        ::testing::ExitedWithCode(0), "Fatal error in alltyp.*\n.*Not enough memory for type 11 \\(41\\)");
    // alltyp allocates a segment, but libblc does not take one on its own and names its type and
    // address.
    EXPECT_EXIT(
        {
            to_stderr();
            entity_table_clear();
            int a = 0;
            alltyp(kBlocSegment, a);
            libblc(a);
        },
        ::testing::ExitedWithCode(0), "type 27 unknown @1");
    EXPECT_EXIT(
        {
            to_stderr();
            (void)btbtyp(0);
        },
        ::testing::ExitedWithCode(0), "Invalid address: 0");
    EXPECT_EXIT(
        {
            to_stderr();
            entity_table_clear();
            int a = 0;
            alltyp(kBlocArc, a);
            chktpb(a, kBlocFrame);
        },
        ::testing::ExitedWithCode(0), "Bloc type 14 <> 40");
    EXPECT_EXIT(
        {
            to_stderr();
            (void)entity_word(5001);
        },
        ::testing::ExitedWithCode(0), "Entity table word 5001 outside 0..5000");
}

} // namespace
