// Public interface of libhoops32.so, our own 3D graphics library.
//
// The library is reached by ordinal: it exports one table of entry points,
// and a caller looks each entry up by its number and calls it through the
// signature listed below. Unused ordinals hold no entry.
//
// | ordinal | signature                          | what the call does                    |
// |---------|------------------------------------|---------------------------------------|
// |     4   | (char* buffer, int32_t capacity)   | wait for an enabled event; its kind   |
// |         |                                    | ("keyboard") goes to buffer, at most  |
// |         |                                    | capacity - 1 chars and a terminator   |
// |     9   | ()                                 | draw every picture and show it        |
// |    14   | (const char* alias, const char* p) | define an alias ("?name") for path p  |
// |    30   | (const char* seg, const char* key) | enable keyboard events ("anything")   |
// |    45   | (double x, double y, double z)     | set the camera position               |
// |    53   | (double x, y, z, const char* text) | insert a text at a point              |
// |    76   | (const char* segment)              | open a segment (it becomes current)   |
// |   259   | ()                                 | reset the whole library               |
// |   273   | (const char* options)              | set colours                           |
// |   279   | (const char* options)              | set driver options (subscreen, debug) |
// |   299   | (const char* options)              | set visibility                        |
// |   505   | (const char* options)              | set system options (message limit)    |
// |   610   | (const char* options)              | set rendering options                 |
// |   621   | (int32_t rows, int32_t columns,    | insert a mesh of rows x columns       |
// |         |  const float* points)              | points, each x, y, z, row by row      |
//
// Texts are terminated. A call never fails towards its caller: bad input is
// reported on standard error ("hoops32: ...") and the call is ignored.
//
// Settings (environment):
// - KMRGFXPNG: file that receives the picture when no X display can be
//   opened (default: the last name of the driver segment + ".png", e.g.
//   "window0.png", in the working directory).
// - KMRGFXTRACE: when set, every call is appended to this file as one line:
//   the ordinal, then each argument: texts in double quotes (\" \\ and \xNN
//   escaped), integers in decimal, 32-bit reals as f:XXXXXXXX and 64-bit
//   reals as d:XXXXXXXXXXXXXXXX (their exact bit patterns in hexadecimal),
//   a null text as null and an event buffer as buffer:<capacity>.
// - DISPLAY: with a display that can be opened, pictures go to X windows and
//   the key wait ends on a key pressed in one of them; otherwise the key wait
//   reads one line from standard input, and end of input counts as a key.
#pragma once

#include <cstdint>

namespace hoops {

using EntryPoint = void (*)();

using AwaitEventFn = void (*)(char* buffer, std::int32_t capacity);
using UpdateDisplayFn = void (*)();
using DefineAliasFn = void (*)(const char* alias, const char* path);
using EnableEventFn = void (*)(const char* segment, const char* key);
using SetCameraPositionFn = void (*)(double x, double y, double z);
using InsertTextFn = void (*)(double x, double y, double z, const char* text);
using OpenSegmentFn = void (*)(const char* segment);
using ResetSystemFn = void (*)();
using OptionsFn = void (*)(const char* options);
using InsertMeshFn = void (*)(std::int32_t rows, std::int32_t columns, const float* points);

constexpr int kAwaitEvent = 4;
constexpr int kUpdateDisplay = 9;
constexpr int kDefineAlias = 14;
constexpr int kEnableEvent = 30;
constexpr int kSetCameraPosition = 45;
constexpr int kInsertText = 53;
constexpr int kOpenSegment = 76;
constexpr int kResetSystem = 259;
constexpr int kSetColor = 273;
constexpr int kSetDriverOptions = 279;
constexpr int kSetVisibility = 299;
constexpr int kSetSystemOptions = 505;
constexpr int kSetRenderingOptions = 610;
constexpr int kInsertMesh = 621;

// The export table: entries[ordinal] for 0 <= ordinal < count, null where an
// ordinal is unused.
struct OrdinalTable {
    std::int32_t count;
    const EntryPoint* entries;
};

}  // namespace hoops

extern "C" const hoops::OrdinalTable* hoops32_ordinals();
