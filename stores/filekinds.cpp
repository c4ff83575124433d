// File kinds table.
#include "stores/filekinds.h"

#include <cstdint>
#include <cstring>
#include <string>

#include "services/environment.h"
#include "services/expand.h"
#include "services/status.h"

namespace {

// Maps a numeric file kind to a name pattern and builds file names from it. A code is looked up in
// a fixed table, a configuration entry under the kind's name may replace the table's pattern, and
// the base name then takes the place of "*" before variables are expanded. Label, extension and
// file name all rest on the same lookup, so an unknown code yields the fallback kind instead of an
// error.
struct FileKind {
    int code;
    const char* name;
    const char* pattern;
};

constexpr FileKind kKinds[] = {
    {101, "VIEW", "$KMRZONE/$KMRDATA/*.trn"},
    {102, "POINTS", "$KMRZONE/$KMRDATA/*.pnt"},
    {103, "CURVES", "$KMRZONE/$KMRDATA/*.crv"},
    {104, "LIMITS", "$KMRZONE/$KMRDATA/*.ccv"},
    {105, "AXIS_SYSTEM", "$KMRDATA/*.ref"},
    {106, "LEVELS", "$KMRZONE/$KMRDATA/*.lev"},
    {1010, "TOOLPATH", "$KMRZONE/*.res"},
    {1011, "EDITED_TOOLPATH", "$KMRZONE/*.edt"},
    {1012, "TOOL_PARAMETERS", "$KMRZONE/*.par"},
    {1013, "TOOL_LIMITS_NAME", "$KMRZONE/*.nom"},
    {1014, "TOOL_Z_MAX", "$KMRZONE/*.zma"},
    {1015, "TOOL_LIMITS", "$KMRZONE/*.lim"},
    {1016, "TOOL_VIEW", "$KMRZONE/*.mul"},
    {1017, "TOOL_DRILL_POINTS", "$KMRZONE/*.per"},
    {1018, "TOOL_LEVELS", "$KMRZONE/*.niv"},
    {1019, "TOOL_MACHINED_CURVE", "$KMRZONE/*.cur"},
    {1020, "PART", "$KMRZONE/basepart.bas"},
    {1021, "SURFACES", "$KMRZONE/baseface.bas"},
    {1022, "KELMOR_AXIS_SYSTEM", "$KMRZONE/transfo.dat"},
    {1023, "RESTMAT_CONTOUR", "$KMRZONE/restlim.res"},
    {1024, "RESTMAT_GRID", "$KMRZONE/restmat.res"},
    {1025, "STOCK", "$KMRZONE/stock.res"},
    {1026, "HOLDER", "$KMRZONE/*.hld"},
};
// The empty name also tells file_kind_pattern to skip the configuration lookup.
constexpr FileKind kUnknownKind = {0, "", "*"};
constexpr const char* kOverrideSection = "Kelmor files names";

const FileKind& kind_of(int code) {
    // Only the low 16 bits count, taken as signed: 65637 finds kind 101.
    int c = static_cast<std::int16_t>(code);
    for (const FileKind& k : kKinds)
        if (k.code == c) return k;
    return kUnknownKind;
}

// Keeps at most size - 1 characters and always ends them with a zero byte; a size of zero or less
// writes nothing.
void copy_cut(char* result, const char* text, int size) {
    if (size <= 0) return;
    std::size_t n = std::min(std::strlen(text), static_cast<std::size_t>(size - 1));
    std::memcpy(result, text, n);
    result[n] = '\0';
}

} // namespace

const char* file_kind_label(int code) { return kind_of(code).name; }

const char* file_kind_pattern(int code) {
    const FileKind& k = kind_of(code);
    if (*k.name) {
        const char* over = config_value(kOverrideSection, k.name);
        if (over && *over) return over;
    }
    return k.pattern;
}

const char* file_kind_extension(int code) {
    const char* pattern = file_kind_pattern(code);
    const char* dot = std::strrchr(pattern, '.');
    return dot ? dot + 1 : pattern;
}

int file_kind_name(char* result, int code, const char* base, int size) {
    std::string pattern = file_kind_pattern(code);
    if (size <= 0) return kBufferTooSmall;
    if (static_cast<int>(pattern.size()) > size - 1) {
        result[0] = '\0';
        return kBufferTooSmall;
    }
    std::size_t star = pattern.find('*');
    std::string name;
    // With no base name the "*" stays in the result; a pattern without "*", such as the one for
    // STOCK, ignores the base.
    if (!base || !*base || star == std::string::npos) {
        name = pattern;
    } else {
        // The base replaces the one character "*", which leaves room for the zero byte: "part1"
        // with a 14-character pattern gives 18 characters and fits a size of 19 exactly.
        if (std::strlen(base) + pattern.size() > static_cast<std::size_t>(size)) {
            copy_cut(result, base, size);
            return kBufferTooSmall;
        }
        name = pattern.substr(0, star) + base + pattern.substr(star + 1);
    }
    copy_cut(result, name.c_str(), size);
    return expand_path(result, size);
}
