// Verifying allocators and the growable byte arena.
//
// Every block handed out is recorded in a table keyed by its address, with
// the size the caller asked for, its state (permanent or temporary in use,
// freed) and a serial number (a resize keeps it). The table lives apart from
// the blocks, so a block freed twice, a pointer that never came from these
// allocators and a resize of a block of the other kind are always caught:
// they are reported on the fatal sink, which ends the program.
// Blocks are aligned for any type (16 bytes).
//
// Permanent blocks count against a process-wide budget of permanent bytes
// (preset to 1048576); temporary blocks do not. An exhausted heap gives null
// with a message on the error sink; an exhausted budget gives null silently.
//
// The arena is one growable permanent block in which callers reserve space
// and keep offsets: the block moves when it grows, offsets stay valid.
#pragma once

#include <cstddef>
#include <cstdint>

// Kinds of a block, as the allocators keep them (the values of the block
// head's state word).
enum BlockState : std::uint32_t {
    kBlockPermanent = 0xA5A5A5A5u,   // permanent block in use
    kBlockTemporary = 0xFC0DCAB4u,   // temporary block in use
    kBlockFreed = 0xFD0ECBB5u,       // freed
};

constexpr std::uint32_t kDefaultMemoryBudget = 1048576;  // bytes of permanent memory
constexpr std::uint32_t kBudgetFreeSize = 1024;          // requests up to this skip the budget

void* Wmallocp(std::uint32_t n);
void* Wreallocp(void* p, std::uint32_t n);
void* Wmalloc(std::uint32_t n);
void* Wrealloc(void* p, std::uint32_t n);
// 0 freed (a null pointer is ignored); -1 refused (after the fatal sink).
int Wfree(void* p);

// 1 when permanent bytes in use + n is below the budget, else 0. A budget of
// 0 is first set to 0.7 x probe_memory().
int memory_budget_ok(std::uint32_t n);
// An estimate of the free heap in bytes: blocks of 4 MiB, then of each half
// down to 1024 bytes, are taken until the heap refuses one, and given back.
// The probe takes at most kProbeMemoryLimit bytes in all, so on a system
// that never refuses it answers that limit.
constexpr std::uint32_t kProbeMemoryLimit = 256u * 1024u * 1024u;
std::uint32_t probe_memory();

// "data base memory : %d/%d, rest : %d" with the permanent bytes in use, all
// bytes in use and a fresh probe_memory(), into buffer (size bytes with the
// terminating zero); returns buffer.
char* memory_report(char* buffer, std::size_t size);
std::uint32_t memory_in_use();              // permanent bytes in use
std::uint32_t memory_all_in_use();          // permanent and temporary bytes in use
void memory_budget_set(std::uint32_t budget);
std::uint32_t memory_budget_get();
std::int64_t memory_budget_rest();          // budget - permanent bytes in use

// ------------------------------------------------------------------ arena
struct Arena {
    char* data;          // permanent block of `capacity` bytes
    std::int32_t used;   // bytes reserved so far, a multiple of 4
    std::int32_t capacity;
    std::int32_t step;   // initial size and growth step
};

// A new arena of `step` bytes, or null (error sink "Dynamic storage: no more
// memory\n" when its block cannot be had).
Arena* dyn_create(std::int32_t step);
// Offset of n fresh bytes (n rounded up to a multiple of 4), or -1. The
// block grows by whole steps, several in one call when needed; when it
// cannot grow, the error sink gets "Dynamic storage: no more memory, could
// not expand from %d to %d bytes\n" and the arena keeps its last good state.
// A negative n gives -1.
[[nodiscard]] std::int32_t dyn_reserve(Arena* arena, std::int32_t n);
// The block shrinks to the used size.
void dyn_shrink(Arena* arena);
// Frees the block and the arena record (a null arena is ignored).
void dyn_free(Arena* arena);
// Address of an offset: null for a negative one; null and "Dynamic storage:
// trying to access unallocated memory\n" on the error sink for one not
// below the used size.
char* dyn_address(Arena* arena, std::int32_t offset);
// Offset of a copy of the terminated text with its zero byte, or -1.
[[nodiscard]] std::int32_t dyn_add_string(Arena* arena, const char* text);

// Heap functions behind the allocators, replaceable by tests to make the
// heap refuse. A null member keeps the system's function.
struct HeapHooks {
    void* (*allocate)(std::size_t n);
    void* (*resize)(void* p, std::size_t n);
    void (*release)(void* p);
};
HeapHooks set_heap_hooks(const HeapHooks& hooks);   // returns the previous ones
