/*
 * Checks the bookkeeping of the Wmalloc family and of the arena built on it, through counters,
 * return values and recorded messages. The fixture replaces the error and fatal sinks with
 * recorders, so a misuse comes back to the test and can be asserted. The counters belong to the
 * whole process, so tests compare them with a baseline taken at their start and free what they
 * allocate. Budget and heap hooks are shared state as well, and TearDown puts them back.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "services/alloc.h"
#include "services/messages.h"

namespace {

// Global because the recorders are plain functions without access to the fixture. SetUp empties
// both lists.
std::vector<std::string> g_errors;
std::vector<std::string> g_fatals;
void record_error(const char* text) { g_errors.emplace_back(text); }
void record_fatal(const char* text) { g_fatals.emplace_back(text); }

// Records the error and fatal sinks (a fatal sink that returns, so misuse
// can be checked in-process) and restores the budget afterwards.
class Allocators : public ::testing::Test {
protected:
    void SetUp() override {
        saved_error_ = error_sink;
        saved_fatal_ = fatal_sink;
        error_sink = record_error;
        fatal_sink = record_fatal;
        g_errors.clear();
        g_fatals.clear();
        saved_budget_ = memory_budget_get();
    }
    void TearDown() override {
        error_sink = saved_error_;
        fatal_sink = saved_fatal_;
        memory_budget_set(saved_budget_);
        // A test that stops early at a failed ASSERT would otherwise leave its refusing heap
        // functions to the next one.
        set_heap_hooks({nullptr, nullptr, nullptr});
    }
    // A budget that leaves exactly `room` bytes above the permanent bytes in use.
    void leave_room(std::uint32_t room) { memory_budget_set(memory_in_use() + room); }

    MessageSink saved_error_ = nullptr;
    MessageSink saved_fatal_ = nullptr;
    std::uint32_t saved_budget_ = 0;
};

bool aligned16(const void* p) { return reinterpret_cast<std::uintptr_t>(p) % 16 == 0; }

TEST_F(Allocators, CountersFollowBothKinds) {
    const std::uint32_t perm = memory_in_use();
    const std::uint32_t all = memory_all_in_use();
    void* p = Wmallocp(100);
    void* t = Wmalloc(40);
    ASSERT_NE(p, nullptr);
    ASSERT_NE(t, nullptr);
    EXPECT_TRUE(aligned16(p));
    EXPECT_TRUE(aligned16(t));
    EXPECT_EQ(memory_in_use(), perm + 100);
    // The second counter covers both kinds: 100 permanent and 40 temporary bytes make 140. After
    // the resizes below it is 300 and 10, so 310. Sizes count as requested, without any overhead.
    EXPECT_EQ(memory_all_in_use(), all + 140);

    p = Wreallocp(p, 300);
    t = Wrealloc(t, 10);
    ASSERT_NE(p, nullptr);
    ASSERT_NE(t, nullptr);
    EXPECT_TRUE(aligned16(p));
    EXPECT_EQ(memory_in_use(), perm + 300);
    EXPECT_EQ(memory_all_in_use(), all + 310);

    EXPECT_EQ(Wfree(p), 0);
    EXPECT_EQ(Wfree(t), 0);
    EXPECT_EQ(Wfree(nullptr), 0);
    EXPECT_EQ(memory_in_use(), perm);
    EXPECT_EQ(memory_all_in_use(), all);
    EXPECT_TRUE(g_fatals.empty());
}

TEST_F(Allocators, NullPointerResizeAllocates) {
    const std::uint32_t perm = memory_in_use();
    void* p = Wreallocp(nullptr, 8);
    void* t = Wrealloc(nullptr, 8);
    // Only the block from Wreallocp is counted here, which shows that Wrealloc on null gives a
    // temporary one.
    EXPECT_EQ(memory_in_use(), perm + 8);
    EXPECT_EQ(Wfree(t), 0);
    EXPECT_EQ(Wfree(p), 0);
    EXPECT_TRUE(g_fatals.empty());
}

TEST_F(Allocators, BudgetRefusesOnlyLargePermanentRequests) {
    // For requests above 1024 bytes the sum must stay below the budget, so reaching it exactly is
    // already a refusal.
    leave_room(1025);
    void* small = Wmallocp(1024);        // at most 1024: never tested
    ASSERT_NE(small, nullptr);
    // Now 1 byte of room is left: 1025 more reaches the budget.
    EXPECT_EQ(Wmallocp(1025), nullptr);
    EXPECT_TRUE(g_errors.empty());       // refused without a message
    void* tmp = Wmalloc(100000);         // temporary blocks are not counted
    EXPECT_NE(tmp, nullptr);
    EXPECT_EQ(memory_budget_ok(0), 1);
    // The comparison is strict: with one byte of room, zero more stays under the budget and one
    // more would reach it.
    EXPECT_EQ(memory_budget_ok(1), 0);
    EXPECT_EQ(memory_budget_rest(), 1);

    // Growth is tested, not the new size; shrinking never.
    leave_room(2000);
    void* p = Wmallocp(1000);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(Wreallocp(p, 3000), nullptr);       // grows by 2000: refused
    EXPECT_EQ(Wfree(p), 0);                        // still the old, valid block
    p = Wmallocp(1000);
    // Measured again with p already in use, so the full 2000 bytes are open to growth. Before, p
    // itself had taken 1000 of them.
    leave_room(2000);
    EXPECT_EQ(Wreallocp(p, 3000), nullptr);        // reaches the budget exactly
    void* q = Wreallocp(p, 2999);                  // grows by 1999
    ASSERT_NE(q, nullptr);
    memory_budget_set(memory_in_use());            // no room at all
    q = Wreallocp(q, 100);                         // shrinking
    ASSERT_NE(q, nullptr);
    q = Wreallocp(q, 1024);                        // at most 1024
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(Wfree(q), 0);
    EXPECT_EQ(Wfree(small), 0);
    EXPECT_EQ(Wfree(tmp), 0);
    EXPECT_TRUE(g_errors.empty());
}

TEST_F(Allocators, HugeRequestDoesNotWrapIntoTheBudget) {
    leave_room(4096);
    // The request is 16 short of 2^32. Added in 32 bits to 5000 bytes in use it would wrap to 4984
    // and seem to fit.
    EXPECT_EQ(memory_budget_ok(0xFFFFFFF0u), 0);
    EXPECT_EQ(Wmallocp(0xFFFFFFF0u), nullptr);
}

TEST_F(Allocators, ZeroBudgetTakesSeventyPercentOfTheProbe) {
    const std::uint32_t probe = probe_memory();
    EXPECT_GT(probe, 0u);
    EXPECT_LE(probe, kProbeMemoryLimit);
    memory_budget_set(0);
    const std::uint32_t budget = memory_budget_get();
    EXPECT_GT(budget, 0u);
    // The bound comes from the limit of the probe, not from the amount measured above, so it holds
    // whatever this machine yields.
    EXPECT_LE(budget, static_cast<std::uint32_t>(0.7 * kProbeMemoryLimit));
    char text[100];
    EXPECT_EQ(memory_report(text, sizeof text), text);
    // rfind with position 0 can match only at the start, which makes this a prefix test.
    EXPECT_EQ(std::string(text).rfind("data base memory : ", 0), 0u);
}

TEST_F(Allocators, MisuseReachesTheFatalSink) {
    void* p = Wmallocp(16);
    void* t = Wmalloc(16);
    ASSERT_EQ(Wfree(p), 0);
    EXPECT_EQ(Wfree(p), -1);                          // freed twice
    static int foreign;
    EXPECT_EQ(Wfree(&foreign), -1);
    EXPECT_EQ(Wfree(static_cast<char*>(t) + 4), -1);  // inside a block
    EXPECT_EQ(Wrealloc(p, 32), nullptr);
    EXPECT_EQ(Wreallocp(t, 32), nullptr);
    // Allocated only after the checks on the freed p, because the heap may hand out the same
    // address again and p would then name a live block.
    void* q = Wmallocp(16);
    EXPECT_EQ(Wrealloc(q, 32), nullptr);
    ASSERT_EQ(g_fatals.size(), 6u);
    EXPECT_EQ(g_fatals[0], "Trying to free previously freed memory");
    EXPECT_EQ(g_fatals[1], "Trying to free not allocated or corrupted memory");
    EXPECT_EQ(g_fatals[2], "Trying to free not allocated or corrupted memory");
    EXPECT_EQ(g_fatals[3], "Trying to realloc previously freed memory");
    // Only the prefix is compared, since the serial number after it depends on the allocations
    // made earlier in the process.
    EXPECT_EQ(g_fatals[4].rfind("Trying to reallocp temporary allocated memory#", 0), 0u);
    EXPECT_EQ(g_fatals[5], "Trying to realloc (tmp) permanently allocated memory");
    // The refused blocks are untouched and still free normally.
    EXPECT_EQ(Wfree(t), 0);
    EXPECT_EQ(Wfree(q), 0);
}

TEST_F(Allocators, ResizeKeepsTheSerialNumber) {
    void* t = Wmalloc(4);
    void* p = Wmallocp(4);
    // Growing from 4 to 100000 bytes will probably move the block, so the number has to follow it
    // to a new address.
    void* moved = Wreallocp(p, 100000);
    ASSERT_NE(moved, nullptr);
    // Refused on purpose: the message is the way to learn the serial number of t.
    EXPECT_EQ(Wreallocp(t, 8), nullptr);
    ASSERT_EQ(Wfree(moved), 0);
    EXPECT_EQ(Wreallocp(moved, 8), nullptr);
    ASSERT_EQ(g_fatals.size(), 2u);
    // The temporary block was numbered just before the permanent one.
    const std::string first = g_fatals[0];
    // Takes the digits after the '#'. If the first message ends in 41, the second has to end in
    // 42.
    const int serial_t = std::atoi(first.substr(first.find('#') + 1).c_str());
    EXPECT_EQ(g_fatals[1], "Trying to reallocp previously freed memory #" + std::to_string(serial_t + 1));
    EXPECT_EQ(Wfree(t), 0);
}

// Heap stand-ins: resize always refuses; allocation refuses on demand.
bool g_refuse_allocation = false;
// Null means the old block stays as it was, just as with a failing realloc.
void* refusing_resize(void*, std::size_t) { return nullptr; }
// Hands out real malloc blocks, because the test still reads and frees them after the hooks are
// reset.
void* maybe_allocate(std::size_t n) { return g_refuse_allocation ? nullptr : std::malloc(n); }

TEST_F(Allocators, ReallocpFallbackCopiesWhatBothBlocksHold) {
    void* p = Wmallocp(64);
    ASSERT_NE(p, nullptr);
    std::memset(p, 'a', 64);
    const std::uint32_t perm = memory_in_use();
    set_heap_hooks({maybe_allocate, refusing_resize, nullptr});
    g_refuse_allocation = false;

    void* bigger = Wreallocp(p, 200);        // fresh block, 64 bytes copied
    ASSERT_NE(bigger, nullptr);
    EXPECT_EQ(std::string(static_cast<char*>(bigger), 64), std::string(64, 'a'));
    std::memset(bigger, 'b', 200);
    void* smaller = Wreallocp(bigger, 10);   // fresh block, only 10 copied
    ASSERT_NE(smaller, nullptr);
    EXPECT_EQ(std::string(static_cast<char*>(smaller), 10), std::string(10, 'b'));
    // The block went from 64 to 200 to 10 bytes, a net change of -54. A fallback that did not
    // subtract the old block would show up here.
    EXPECT_EQ(memory_in_use(), perm - 54);
    EXPECT_EQ(Wfree(bigger), -1);            // the old block was given back
    ASSERT_EQ(g_fatals.size(), 1u);

    g_refuse_allocation = true;
    EXPECT_EQ(Wreallocp(smaller, 20), nullptr);
    ASSERT_EQ(g_errors.size(), 1u);
    EXPECT_EQ(g_errors[0], "Wreallocp: unable to increase size from 10 to 20.");
    void* t = nullptr;
    EXPECT_EQ(Wmallocp(8), nullptr);
    EXPECT_EQ(Wmalloc(12), nullptr);
    ASSERT_EQ(g_errors.size(), 3u);
    EXPECT_EQ(g_errors[1], "Wmallocp: No more memory !");
    EXPECT_EQ(g_errors[2], "Wmalloc(12) : No more memory !");
    set_heap_hooks({nullptr, nullptr, nullptr});
    // Allocated with the hooks cleared, because g_refuse_allocation is still set and
    // maybe_allocate would return null.
    t = Wmalloc(4);
    set_heap_hooks({nullptr, refusing_resize, nullptr});
    // Fresh allocations would succeed at this point, yet the call fails: Wrealloc does not fall
    // back to copying as Wreallocp does.
    EXPECT_EQ(Wrealloc(t, 40), nullptr);
    ASSERT_EQ(g_errors.size(), 4u);
    EXPECT_EQ(g_errors[3], "Wrealloc: unable to increase size from 4 to 40.");
    set_heap_hooks({nullptr, nullptr, nullptr});
    // The failed growth to 20 left the old block and its ten bytes intact.
    EXPECT_EQ(std::string(static_cast<char*>(smaller), 10), std::string(10, 'b'));
    EXPECT_EQ(Wfree(smaller), 0);
    EXPECT_EQ(Wfree(t), 0);
    EXPECT_EQ(memory_in_use(), perm - 64);
}

TEST_F(Allocators, ArenaReservesInWordsAndGrowsByWholeSteps) {
    Arena* a = dyn_create(100);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->capacity, 100);
    EXPECT_EQ(a->step, 100);
    EXPECT_EQ(dyn_reserve(a, 1), 0);
    // Sizes are rounded up to multiples of four, so one byte takes four.
    EXPECT_EQ(a->used, 4);
    // Reserving nothing returns the current end without moving it.
    EXPECT_EQ(dyn_reserve(a, 0), 4);
    EXPECT_EQ(a->used, 4);
    EXPECT_EQ(dyn_reserve(a, 92), 4);     // 96 held
    EXPECT_EQ(dyn_reserve(a, 250), 96);   // 346 needed: three steps at once
    EXPECT_EQ(a->capacity, 400);
    // 250 rounds up to 252, and 96 + 252 = 348, within the 400 bytes of four steps.
    EXPECT_EQ(a->used, 348);
    EXPECT_EQ(dyn_reserve(a, -4), -1);

    const std::int32_t at = dyn_add_string(a, "hello");
    EXPECT_EQ(at, 348);
    EXPECT_STREQ(dyn_address(a, at), "hello");
    // "hello" with its terminator is 6 bytes, rounded to 8: 348 + 8 = 356.
    EXPECT_EQ(a->used, 356);
    EXPECT_EQ(dyn_address(a, -1), nullptr);
    // Checked between the two calls because they differ: a negative offset gives null silently,
    // while an offset at the end of the used part also reports an error.
    EXPECT_TRUE(g_errors.empty());
    EXPECT_EQ(dyn_address(a, 356), nullptr);
    ASSERT_EQ(g_errors.size(), 1u);
    EXPECT_EQ(g_errors[0], "Dynamic storage: trying to access unallocated memory\n");

    dyn_shrink(a);
    EXPECT_EQ(a->capacity, 356);
    // Offsets stay valid when the storage is resized, whereas an address taken earlier may not.
    EXPECT_STREQ(dyn_address(a, at), "hello");
    dyn_free(a);
    EXPECT_TRUE(g_fatals.empty());
}

TEST_F(Allocators, ArenaKeepsItsStateWhenItCannotGrow) {
    Arena* a = dyn_create(2000);
    ASSERT_NE(a, nullptr);
    // Fills the arena completely, so the next reservation has to grow it by a step of 2000, more
    // than the 1000 bytes of room left below.
    ASSERT_EQ(dyn_reserve(a, 2000), 0);
    leave_room(1000);
    EXPECT_EQ(dyn_reserve(a, 4), -1);
    ASSERT_EQ(g_errors.size(), 1u);
    EXPECT_EQ(g_errors[0], "Dynamic storage: no more memory, could not expand from 2000 to 4000 bytes\n");
    EXPECT_EQ(a->used, 2000);
    EXPECT_EQ(a->capacity, 2000);
    dyn_free(a);

    // The room is set anew because dyn_free lowered the bytes in use. 2000 is above 1024, so the
    // budget applies to the request.
    leave_room(1500);
    EXPECT_EQ(dyn_create(2000), nullptr);
    ASSERT_EQ(g_errors.size(), 2u);
    EXPECT_EQ(g_errors[1], "Dynamic storage: no more memory\n");
    EXPECT_TRUE(g_fatals.empty());
}

TEST_F(Allocators, ArenaWithoutStepGrowsByWhatIsMissing) {
    Arena* a = dyn_create(0);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(dyn_reserve(a, 10), 0);
    // With a step of 0 the arena grows by exactly what is missing, here 10 bytes rounded up to 12.
    EXPECT_EQ(a->capacity, 12);
    // Used and capacity are both 12, so there is nothing to cut off and the call must do no harm.
    dyn_shrink(a);
    dyn_free(a);
    EXPECT_TRUE(g_fatals.empty());
}

} // namespace
