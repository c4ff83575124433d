#include "services/alloc.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <unordered_map>

#include "services/messages.h"

namespace {

constexpr std::uint32_t kProbeLargestBlock = 4194304;  // bytes of the first probe blocks
constexpr std::uint32_t kProbeSmallestBlock = 1024;    // bytes of the last probe blocks
constexpr double kProbedBudgetShare = 0.7;             // share of the probe a zero budget takes
constexpr std::int32_t kArenaAlign = 4;                // reservations are multiples of this

// What the allocators know of a block: the fields of its head.
struct BlockHead {
    std::uint32_t size;     // bytes requested by the caller
    std::uint32_t state;    // BlockState
    std::uint32_t serial;   // number of the block
};

// One entry per address the allocators ever handed out: blocks in use and
// freed blocks whose address the allocators have not handed out again (a
// new block at the same address takes the entry over).
struct Books {
    std::unordered_map<void*, BlockHead> blocks;
    std::uint32_t permanent_in_use = 0;
    std::uint32_t all_in_use = 0;
    std::uint32_t next_serial = 0;
    std::uint32_t budget = kDefaultMemoryBudget;
};

// Built on first use, never destroyed: blocks may be freed by end handlers
// after static destructors have started.
Books& books() {
    static Books* b = new Books;
    return *b;
}

HeapHooks hooks = {nullptr, nullptr, nullptr};

// A zero-byte request still gets a block of its own address.
std::size_t heap_size(std::uint32_t n) { return n ? n : 1; }
void* heap_allocate(std::uint32_t n) {
    return hooks.allocate ? hooks.allocate(heap_size(n)) : std::malloc(heap_size(n));
}
void* heap_resize(void* p, std::uint32_t n) {
    return hooks.resize ? hooks.resize(p, heap_size(n)) : std::realloc(p, heap_size(n));
}
void heap_release(void* p) {
    if (hooks.release) hooks.release(p);
    else std::free(p);
}

template <class... Args>
std::string formatted(const char* format, Args... args) {
    char text[160];
    std::snprintf(text, sizeof text, format, args...);
    return text;
}

void record_new(void* p, std::uint32_t n, BlockState state) {
    Books& b = books();
    b.blocks[p] = BlockHead{n, static_cast<std::uint32_t>(state), b.next_serial++};
    if (state == kBlockPermanent) b.permanent_in_use += n;
    b.all_in_use += n;
}

// The block at `from` (in use) moved to `to`, or stayed, and now holds n bytes.
void record_resize(void* from, void* to, std::uint32_t n) {
    Books& b = books();
    BlockHead& at_from = b.blocks[from];
    BlockHead head = at_from;
    if (from != to) at_from.state = kBlockFreed;
    if (head.state == kBlockPermanent) b.permanent_in_use += n - head.size;
    b.all_in_use += n - head.size;
    head.size = n;
    b.blocks[to] = head;
}

// The state word the head of p would show: in use (with its kind), freed,
// or anything else (0) for a pointer the allocators do not know.
std::uint32_t state_of(void* p, std::uint32_t& serial) {
    const Books& b = books();
    const auto known = b.blocks.find(p);
    if (known == b.blocks.end()) {
        serial = 0;
        return 0;
    }
    serial = known->second.serial;
    return known->second.state;
}

BlockHead& head_of(void* p) { return books().blocks[p]; }

void* allocate(std::uint32_t n, BlockState state) {
    void* p = heap_allocate(n);
    if (!p) {
        if (state == kBlockPermanent) error_sink("Wmallocp: No more memory !");
        else error_sink(formatted("Wmalloc(%d) : No more memory !", static_cast<int>(n)).c_str());
        return nullptr;
    }
    record_new(p, n, state);
    return p;
}

} // namespace

// ------------------------------------------------------------------ budget
std::uint32_t probe_memory() {
    // Each block holds the address of the one taken before it.
    void* chain = nullptr;
    std::uint64_t total = 0;
    for (std::uint32_t size = kProbeLargestBlock; size >= kProbeSmallestBlock; size /= 2) {
        while (total + size <= kProbeMemoryLimit) {
            void* block = hooks.allocate ? hooks.allocate(size) : std::malloc(size);
            if (!block) break;
            std::memcpy(block, &chain, sizeof chain);
            chain = block;
            total += size;
        }
    }
    while (chain) {
        void* next;
        std::memcpy(&next, chain, sizeof next);
        if (hooks.release) hooks.release(chain);
        else std::free(chain);
        chain = next;
    }
    return static_cast<std::uint32_t>(total);
}

namespace {
void settle_budget() {
    Books& b = books();
    if (b.budget == 0) b.budget = static_cast<std::uint32_t>(kProbedBudgetShare * probe_memory());
}
} // namespace

int memory_budget_ok(std::uint32_t n) {
    settle_budget();
    const Books& b = books();
    // In 64 bits: a request near 4 GiB must not wrap round into the budget.
    return static_cast<std::uint64_t>(b.permanent_in_use) + n < b.budget ? 1 : 0;
}

char* memory_report(char* buffer, std::size_t size) {
    if (!buffer || size == 0) return buffer;
    const Books& b = books();
    std::snprintf(buffer, size, "data base memory : %d/%d, rest : %d",
                  static_cast<int>(b.permanent_in_use), static_cast<int>(b.all_in_use),
                  static_cast<int>(probe_memory()));
    return buffer;
}

std::uint32_t memory_in_use() { return books().permanent_in_use; }
std::uint32_t memory_all_in_use() { return books().all_in_use; }
void memory_budget_set(std::uint32_t budget) { books().budget = budget; }

std::uint32_t memory_budget_get() {
    settle_budget();
    return books().budget;
}

std::int64_t memory_budget_rest() {
    settle_budget();
    return static_cast<std::int64_t>(books().budget) - books().permanent_in_use;
}

// -------------------------------------------------------------- allocators
void* Wmallocp(std::uint32_t n) {
    if (n > kBudgetFreeSize && !memory_budget_ok(n)) return nullptr;
    return allocate(n, kBlockPermanent);
}

void* Wmalloc(std::uint32_t n) { return allocate(n, kBlockTemporary); }

void* Wreallocp(void* p, std::uint32_t n) {
    if (!p) return Wmallocp(n);
    std::uint32_t serial = 0;
    const std::uint32_t state = state_of(p, serial);
    if (state != kBlockPermanent) {
        const int number = static_cast<int>(serial);
        if (state == kBlockFreed)
            fatal_sink(formatted("Trying to reallocp previously freed memory #%d", number).c_str());
        else if (state == kBlockTemporary)
            fatal_sink(formatted("Trying to reallocp temporary allocated memory#%d", number).c_str());
        else
            fatal_sink(formatted("Trying to reallocp not allocated or corrupted memory #%d", number).c_str());
        return nullptr;
    }
    const std::uint32_t old = head_of(p).size;
    if (n > old && n > kBudgetFreeSize && !memory_budget_ok(n - old)) return nullptr;

    void* q = heap_resize(p, n);
    if (!q) {
        // Second attempt: a fresh block and a copy of what both can hold.
        q = heap_allocate(n);
        if (!q) {
            error_sink(formatted("Wreallocp: unable to increase size from %d to %d.",
                                 static_cast<int>(old), static_cast<int>(n)).c_str());
            return nullptr;
        }
        std::memcpy(q, p, old < n ? old : n);
        heap_release(p);
    }
    record_resize(p, q, n);
    return q;
}

void* Wrealloc(void* p, std::uint32_t n) {
    if (!p) return Wmalloc(n);
    std::uint32_t serial = 0;
    const std::uint32_t state = state_of(p, serial);
    if (state != kBlockTemporary) {
        if (state == kBlockFreed) fatal_sink("Trying to realloc previously freed memory");
        else if (state == kBlockPermanent) fatal_sink("Trying to realloc (tmp) permanently allocated memory");
        else fatal_sink("Trying to realloc (tmp) not allocated or corrupted memory");
        return nullptr;
    }
    const std::uint32_t old = head_of(p).size;
    void* q = heap_resize(p, n);
    if (!q) {
        error_sink(formatted("Wrealloc: unable to increase size from %d to %d.",
                             static_cast<int>(old), static_cast<int>(n)).c_str());
        return nullptr;
    }
    record_resize(p, q, n);
    return q;
}

int Wfree(void* p) {
    if (!p) return 0;
    std::uint32_t serial = 0;
    const std::uint32_t state = state_of(p, serial);
    if (state != kBlockPermanent && state != kBlockTemporary) {
        if (state == kBlockFreed) fatal_sink("Trying to free previously freed memory");
        else fatal_sink("Trying to free not allocated or corrupted memory");
        return -1;
    }
    Books& b = books();
    BlockHead& head = head_of(p);
    if (state == kBlockPermanent) b.permanent_in_use -= head.size;
    b.all_in_use -= head.size;
    head.state = kBlockFreed;
    heap_release(p);
    return 0;
}

HeapHooks set_heap_hooks(const HeapHooks& next) {
    const HeapHooks previous = hooks;
    hooks = next;
    return previous;
}

// ------------------------------------------------------------------- arena
Arena* dyn_create(std::int32_t step) {
    auto* arena = static_cast<Arena*>(Wmallocp(sizeof(Arena)));
    if (!arena) return nullptr;
    const std::uint32_t first = step > 0 ? static_cast<std::uint32_t>(step) : 0;
    arena->data = static_cast<char*>(Wmallocp(first));
    if (!arena->data) {
        (void)Wfree(arena);
        error_sink("Dynamic storage: no more memory\n");
        return nullptr;
    }
    arena->used = 0;
    arena->capacity = static_cast<std::int32_t>(first);
    arena->step = step;
    return arena;
}

std::int32_t dyn_reserve(Arena* arena, std::int32_t n) {
    if (!arena || n < 0) return -1;
    const std::int64_t r = (static_cast<std::int64_t>(n) + kArenaAlign - 1) / kArenaAlign * kArenaAlign;
    const std::int64_t needed = arena->used + r;
    while (needed > arena->capacity) {
        // Whole steps; an arena without a step grows by exactly what is missing.
        const std::int64_t grown = arena->step > 0 ? static_cast<std::int64_t>(arena->capacity) + arena->step : needed;
        void* data = grown <= std::numeric_limits<std::int32_t>::max()
                         ? Wreallocp(arena->data, static_cast<std::uint32_t>(grown))
                         : nullptr;
        if (!data) {
            error_sink(formatted("Dynamic storage: no more memory, could not expand from %d to %d bytes\n",
                                 static_cast<int>(arena->capacity), static_cast<int>(grown)).c_str());
            return -1;
        }
        arena->data = static_cast<char*>(data);
        arena->capacity = static_cast<std::int32_t>(grown);
    }
    const std::int32_t offset = arena->used;
    arena->used = static_cast<std::int32_t>(needed);
    return offset;
}

void dyn_shrink(Arena* arena) {
    if (!arena) return;
    void* data = Wreallocp(arena->data, static_cast<std::uint32_t>(arena->used));
    if (!data) return;   // the block stays as it was
    arena->data = static_cast<char*>(data);
    arena->capacity = arena->used;
}

void dyn_free(Arena* arena) {
    if (!arena) return;
    (void)Wfree(arena->data);
    (void)Wfree(arena);
}

char* dyn_address(Arena* arena, std::int32_t offset) {
    if (!arena || offset < 0) return nullptr;
    if (offset >= arena->used) {
        error_sink("Dynamic storage: trying to access unallocated memory\n");
        return nullptr;
    }
    return arena->data + offset;
}

std::int32_t dyn_add_string(Arena* arena, const char* text) {
    if (!text) text = "";
    const std::size_t length = std::strlen(text);
    if (length >= static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) return -1;
    const std::int32_t offset = dyn_reserve(arena, static_cast<std::int32_t>(length + 1));
    if (offset >= 0) std::memcpy(arena->data + offset, text, length + 1);
    return offset;
}
