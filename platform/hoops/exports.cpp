// The export table of libhoops32.so: one entry point per ordinal.
#include <array>
#include <cstdio>
#include <exception>

#include "platform/hoops/hoops32.h"
#include "platform/hoops/library.h"

namespace hoops {
namespace {

Library& library()
{
    // Built by the first call that needs it and shared by the entry points, so they act on the
    // same segments.
    static Library instance;
    return instance;
}

// No exception may cross into the caller: a call that fails this way is
// reported and otherwise ignored.
template <class Call>
void guarded(Call&& call)
{
    try {
        // library() runs inside the try, so an exception while the instance is being built is
        // caught as well, and the next call tries to build it again.
        call(library());
    } catch (const std::exception& e) {
        // This goes straight to standard error and does not count towards the library's message
        // limit.
        std::fprintf(stderr, "hoops32: call failed: %s\n", e.what());
    }
}

// The table needs free functions with the signatures of hoops32.h, as a member function cannot be
// called through a plain function pointer. The lambdas may capture by reference because guarded
// runs them before it returns.
void await_event(char* buffer, std::int32_t capacity)
{
    guarded([&](Library& l) { l.await_event(buffer, capacity); });
}
void update_display() { guarded([](Library& l) { l.update_display(); }); }
void define_alias(const char* alias, const char* path)
{
    guarded([&](Library& l) { l.define_alias(alias, path); });
}
void enable_event(const char* segment, const char* key)
{
    guarded([&](Library& l) { l.enable_event(segment, key); });
}
void set_camera_position(double x, double y, double z)
{
    guarded([&](Library& l) { l.set_camera_position(x, y, z); });
}
void insert_text(double x, double y, double z, const char* text)
{
    guarded([&](Library& l) { l.insert_text(x, y, z, text); });
}
void open_segment(const char* name) { guarded([&](Library& l) { l.open_segment(name); }); }
void reset_system() { guarded([](Library& l) { l.reset_system(); }); }
void set_color(const char* options) { guarded([&](Library& l) { l.set_color(options); }); }
void set_driver_options(const char* options) { guarded([&](Library& l) { l.set_driver_options(options); }); }
void set_visibility(const char* options) { guarded([&](Library& l) { l.set_visibility(options); }); }
void set_system_options(const char* options) { guarded([&](Library& l) { l.set_system_options(options); }); }
void set_rendering_options(const char* options)
{
    guarded([&](Library& l) { l.set_rendering_options(options); });
}
void insert_mesh(std::int32_t rows, std::int32_t columns, const float* points)
{
    guarded([&](Library& l) { l.insert_mesh(rows, columns, points); });
}

// The highest ordinal is 621, so the table has 622 places; an entry with a higher number has to
// raise this size.
constexpr int kTableSize = kInsertMesh + 1;

// Each entry is stored as a generic pointer and called back through its own
// signature (hoops32.h), which makes the round trip well defined.
template <class Fn>
EntryPoint entry(Fn fn)
{
    return reinterpret_cast<EntryPoint>(fn);
}

std::array<EntryPoint, kTableSize> make_entries()
{
    // The braces set each place to null, which is how a caller recognises an unused ordinal.
    std::array<EntryPoint, kTableSize> e{};
    // Naming the function type lets the compiler check each signature. The five options calls
    // share OptionsFn, so swapping two of them would still compile.
    e[kAwaitEvent] = entry<AwaitEventFn>(await_event);
    e[kUpdateDisplay] = entry<UpdateDisplayFn>(update_display);
    e[kDefineAlias] = entry<DefineAliasFn>(define_alias);
    e[kEnableEvent] = entry<EnableEventFn>(enable_event);
    e[kSetCameraPosition] = entry<SetCameraPositionFn>(set_camera_position);
    e[kInsertText] = entry<InsertTextFn>(insert_text);
    e[kOpenSegment] = entry<OpenSegmentFn>(open_segment);
    e[kResetSystem] = entry<ResetSystemFn>(reset_system);
    e[kSetColor] = entry<OptionsFn>(set_color);
    e[kSetDriverOptions] = entry<OptionsFn>(set_driver_options);
    e[kSetVisibility] = entry<OptionsFn>(set_visibility);
    e[kSetSystemOptions] = entry<OptionsFn>(set_system_options);
    e[kSetRenderingOptions] = entry<OptionsFn>(set_rendering_options);
    e[kInsertMesh] = entry<InsertMeshFn>(insert_mesh);
    return e;
}

}  // namespace
}  // namespace hoops

extern "C" __attribute__((visibility("default"))) const hoops::OrdinalTable* hoops32_ordinals()
{
    // Both objects are static because table keeps a pointer into entries and the caller keeps the
    // pointer to table. entries has to come first, as table is built from its data.
    static const std::array<hoops::EntryPoint, hoops::kTableSize> entries = hoops::make_entries();
    static const hoops::OrdinalTable table{hoops::kTableSize, entries.data()};
    return &table;
}
