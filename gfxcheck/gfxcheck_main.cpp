// gfxcheck: checks that the 3D graphics library loads and draws. It shows a
// small shaded surface with a line of text in a picture and waits for a
// key. The library is bound when the program loads and reached by ordinal.
#include <cstdio>

#include "platform/hoops/hoops32.h"

namespace {

// The surface: 4 x 4 points, row by row, each x, y, z.
constexpr int kMeshRows = 4;
constexpr int kMeshColumns = 4;
constexpr float kMesh[kMeshRows * kMeshColumns * 3] = {
    -0.9f, -0.9f, 1.0f,  -0.9f, -0.3f, -1.0f, -0.9f, 0.3f, -1.0f, -0.9f, 0.9f, 1.0f,
    -0.3f, -0.9f, 0.0f,  -0.3f, -0.3f, 1.0f,  -0.3f, 0.3f, 1.0f,  -0.3f, 0.9f, 0.0f,
    0.3f,  -0.9f, 1.0f,  0.3f,  -0.3f, -1.0f, 0.3f,  0.3f, 0.0f,  0.3f,  0.9f, 1.0f,
    0.9f,  -0.9f, 0.0f,  0.9f,  -0.3f, 0.0f,  0.9f,  0.3f, 0.0f,  0.9f,  0.9f, 0.0f,
};

// The ordinals the program calls, each with its signature.
template <class Fn>
struct Ordinal {
    int number;
};
constexpr Ordinal<hoops::ResetSystemFn> kResetSystem{259};
constexpr Ordinal<hoops::DefineAliasFn> kDefineAlias{14};
constexpr Ordinal<hoops::OptionsFn> kSetSystemOptions{505};
constexpr Ordinal<hoops::OpenSegmentFn> kOpenSegment{76};
constexpr Ordinal<hoops::OptionsFn> kSetDriverOptions{279};
constexpr Ordinal<hoops::OptionsFn> kSetRenderingOptions{610};
constexpr Ordinal<hoops::InsertTextFn> kInsertText{53};
constexpr Ordinal<hoops::InsertMeshFn> kInsertMesh{621};
constexpr Ordinal<hoops::SetCameraPositionFn> kSetCameraPosition{45};
constexpr Ordinal<hoops::OptionsFn> kSetColor{273};
constexpr Ordinal<hoops::OptionsFn> kSetVisibility{299};
constexpr Ordinal<hoops::UpdateDisplayFn> kUpdateDisplay{9};
constexpr Ordinal<hoops::EnableEventFn> kEnableEvent{30};
constexpr Ordinal<hoops::AwaitEventFn> kAwaitEvent{4};

hoops::EntryPoint lookup(const hoops::OrdinalTable& table, int number)
{
    if (number < 0 || number >= table.count) return nullptr;
    return table.entries[number];
}

template <class Fn>
Fn entry(const hoops::OrdinalTable& table, Ordinal<Fn> ordinal)
{
    return reinterpret_cast<Fn>(lookup(table, ordinal.number));
}

// Every ordinal must be there before the first call, as with a library
// whose missing entry stops the program at load time.
bool all_present(const hoops::OrdinalTable& table)
{
    const int numbers[] = {
        kResetSystem.number, kDefineAlias.number, kSetSystemOptions.number, kOpenSegment.number,
        kSetDriverOptions.number, kSetRenderingOptions.number, kInsertText.number, kInsertMesh.number,
        kSetCameraPosition.number, kSetColor.number, kSetVisibility.number, kUpdateDisplay.number,
        kEnableEvent.number, kAwaitEvent.number,
    };
    bool ok = true;
    for (int n : numbers)
        if (lookup(table, n) == nullptr) {
            std::fprintf(stderr, "gfxcheck: the graphics library has no entry for ordinal %d\n", n);
            ok = false;
        }
    return ok;
}

}  // namespace

int main()
{
    const hoops::OrdinalTable* table = hoops32_ordinals();
    if (table == nullptr || !all_present(*table)) return 1;
    const hoops::OrdinalTable& t = *table;

    char event_type[64] = {};
    entry(t, kResetSystem)();
    entry(t, kDefineAlias)("?picture", "/driver/msw/window0");
    entry(t, kSetSystemOptions)("no message limit");
    entry(t, kOpenSegment)("?picture");
    entry(t, kSetDriverOptions)("subscreen = (-.8, .4, -.4, .8), debug=7");
    entry(t, kSetRenderingOptions)("hsr algorithm=software z-buffer, lighting interpolation = gouraud");
    entry(t, kInsertText)(0.0, 0.0, -1.0, "Press a key to exit");
    entry(t, kInsertMesh)(kMeshRows, kMeshColumns, kMesh);
    entry(t, kSetCameraPosition)(-0.4, 0.4, -1.0);
    entry(t, kSetColor)("faces=(diffuse=green, specular = white)");
    entry(t, kSetColor)("text=red, light = white");
    entry(t, kSetVisibility)("edges = off, markers=off, faces=on");
    entry(t, kUpdateDisplay)();
    entry(t, kEnableEvent)("?keyboard", "Anything");
    entry(t, kAwaitEvent)(event_type, sizeof event_type);
    return 0;
}
