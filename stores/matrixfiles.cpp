// VIEW and AXIS_SYSTEM matrix files, and the transformation of transfrm.dat.
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/recio.h"
#include "services/directory.h"
#include "services/pathsearch.h"
#include "services/status.h"
#include "stores/filekinds.h"
#include "stores/matrix.h"

namespace {

// Moves matrix pairs between text files and flat float arrays, and keeps one process-wide 3x3
// transformation loaded from transfrm.dat. The entries taking a base name first build a path and
// then join the path-based ones, which share one reader and one writer for both file kinds. The
// transformation starts inactive, and the apply functions copy their input until transform_load
// has read a complete file whose flag is 1.
constexpr int kLineSize = 128;         // bytes of a line read (127 characters)
constexpr int kNameCapacity = 128;     // bytes of a kind's file name
constexpr int kTransformUnit = 33;     // unit of transfrm.dat
constexpr int kTransformField = 200;   // characters of its resolved name
constexpr int kViewValues = 6;         // values after the two matrices of a VIEW

// Reads the matrices (and for a VIEW the six values) of a matrix file.
int read_matrix_file(const std::string& path, float* values, bool view) {
    // Testing for existence first lets the caller tell a missing file (kCannotOpen) from one that
    // exists but can't be opened or is cut short (kReadError).
    if (!path_exists(path.c_str())) return kCannotOpen;
    std::FILE* f = std::fopen(path.c_str(), "r");
    if (!f) return kReadError;
    char line[kLineSize];
    // The flag line's content is ignored, but the line must be there, or the matrix lines would be
    // read one off.
    bool ok = std::fgets(line, sizeof line, f) != nullptr;
    for (int mat = 0; ok && mat < 2; ++mat) {
        float* m = values + 16 * mat;
        for (int i = 1; ok && i <= 4; ++i) {
            // A line is parsed in full before it is stored, so a short one leaves its column
            // alone. Columns and matrices read earlier have already replaced the caller's values
            // when kReadError is returned.
            float v[4];
            ok = std::fgets(line, sizeof line, f) && std::sscanf(line, "%f%f%f%f", &v[0], &v[1], &v[2], &v[3]) == 4;
            if (ok)
                for (int j = 0; j < 4; ++j) m[i - 1 + 4 * j] = v[j];
        }
    }
    // The six values land in values[32] to values[37]. An AXIS_SYSTEM caller passes only 32
    // floats, so view must be false for it.
    for (int k = 0; ok && view && k < kViewValues; k += 2)
        ok = std::fgets(line, sizeof line, f) && std::sscanf(line, "%f%f", &values[32 + k], &values[33 + k]) == 2;
    std::fclose(f);
    return ok ? 0 : kReadError;
}

int write_matrix_file(const std::string& path, const float* values, bool view) {
    // Mode "w" empties an existing file at once, so a write that fails later doesn't leave the old
    // contents behind.
    std::FILE* f = std::fopen(path.c_str(), "w");
    if (!f) return kWriteError;
    Matrix4 forward, id;
    std::memcpy(forward.m, values, sizeof forward.m);
    mat_identity(id);
    // The flag uses real_equal's tolerance, so a forward matrix within rounding of the identity is
    // also marked 0.
    std::fprintf(f, "  %1d\n", mat_equal(&forward, &id) ? 0 : 1);
    for (int mat = 0; mat < 2; ++mat) {
        const float* m = values + 16 * mat;
        for (int i = 1; i <= 4; ++i)
            std::fprintf(f, "  %f  %f  %f  %f\n", m[i - 1], m[i + 3], m[i + 7], m[i + 11]);
    }
    for (int k = 0; view && k < kViewValues; k += 2) std::fprintf(f, "  %f  %f\n", values[32 + k], values[33 + k]);
    // The error state has to be read before fclose ends the stream. The close is tested too,
    // because buffered output may first fail when it is flushed there.
    bool failed = std::ferror(f) != 0;
    if (std::fclose(f) != 0 || failed) return kWriteError;
    return 0;
}

int kind_path(int kind, const std::string& base, std::string& path) {
    char name[kNameCapacity];
    int st = file_kind_name(name, kind, base.c_str(), kNameCapacity);
    path = name;
    // kUndefinedName counts as success here, so the callers go on with the name that was put in
    // the buffer; any other non-zero status stops them before a file is touched.
    return (st == 0 || st == kUndefinedName) ? 0 : st;
}

// g is read from the file like f and is not computed from it, so the inverse direction is only as
// exact as the file's second matrix.
struct Transform {
    bool active = false;
    float f[3][3] = {};
    float g[3][3] = {};
};

Transform& transform() {
    static Transform t;
    return t;
}

// Row i of m is the image of axis i, so (1, 0, 0) gives m[0][0], m[0][1], m[0][2]. The inputs are
// passed by value, so a caller may name the same variables for input and output.
void apply(const float m[3][3], float x, float y, float z, float& xo, float& yo, float& zo) {
    float rx = x * m[0][0] + y * m[1][0] + z * m[2][0];
    float ry = x * m[0][1] + y * m[1][1] + z * m[2][1];
    float rz = x * m[0][2] + y * m[1][2] + z * m[2][2];
    xo = rx;
    yo = ry;
    zo = rz;
}

} // namespace

int view_file_read(const std::string& path, float view[38]) { return read_matrix_file(path, view, true); }
int view_file_write(const std::string& path, const float view[38]) { return write_matrix_file(path, view, true); }
int axis_file_read(const std::string& path, float m2[32]) { return read_matrix_file(path, m2, false); }
int axis_file_write(const std::string& path, const float m2[32]) { return write_matrix_file(path, m2, false); }

int view_read(const std::string& base, float view[38]) {
    std::string path;
    int st = kind_path(kFileKindView, base, path);
    return st != 0 ? st : view_file_read(path, view);
}
int view_write(const std::string& base, const float view[38]) {
    std::string path;
    int st = kind_path(kFileKindView, base, path);
    return st != 0 ? st : view_file_write(path, view);
}
int axis_read(const std::string& base, float m2[32]) {
    std::string path;
    int st = kind_path(kFileKindAxisSystem, base, path);
    return st != 0 ? st : axis_file_read(path, m2);
}
int axis_write(const std::string& base, const float m2[32]) {
    std::string path;
    int st = kind_path(kFileKindAxisSystem, base, path);
    return st != 0 ? st : axis_file_write(path, m2);
}

int transform_load() {
    Transform& t = transform();
    char field[kTransformField];
    int st = 0;
    expand_file_name_f("$KMRZONE/transfrm.dat", field, kTransformField, st);
    // The name is taken from the full fixed-length field, and its trailing blanks are then
    // stripped so that they don't become part of the file name.
    std::string name(field, kTransformField);
    while (!name.empty() && name.back() == ' ') name.pop_back();
    rt::OpenOptions old;
    old.status = rt::Status::Old;
    int open_status = rt::open(rt::checked(kTransformUnit), name, old);
    // A failed open returns before the shared state is touched, so a transformation loaded earlier
    // stays in force.
    if (open_status != rt::kOk) return open_status;
    std::int32_t flag = 0;
    // Reading into locals keeps a half-read file from mixing its rows with the matrices in use.
    float f[3][3], g[3][3];
    bool ok = rt::read_list(rt::checked(kTransformUnit), flag) == rt::kOk;
    for (int i = 0; ok && i < 3; ++i) ok = rt::read_list(rt::checked(kTransformUnit), f[i][0], f[i][1], f[i][2]) == rt::kOk;
    for (int i = 0; ok && i < 3; ++i) ok = rt::read_list(rt::checked(kTransformUnit), g[i][0], g[i][1], g[i][2]) == rt::kOk;
    (void)rt::close(rt::checked(kTransformUnit));
    // A file that opens but is incomplete, or whose flag isn't 1, switches the transformation off,
    // yet the result is still the successful open status.
    t.active = ok && flag == 1;
    if (t.active) {
        std::memcpy(t.f, f, sizeof f);
        std::memcpy(t.g, g, sizeof g);
    }
    return open_status;
}

void transform_apply(float x, float y, float z, float& xo, float& yo, float& zo) {
    Transform& t = transform();
    if (t.active) return apply(t.f, x, y, z, xo, yo, zo);
    xo = x;
    yo = y;
    zo = z;
}

void transform_apply_inverse(float x, float y, float z, float& xo, float& yo, float& zo) {
    Transform& t = transform();
    if (t.active) return apply(t.g, x, y, z, xo, yo, zo);
    xo = x;
    yo = y;
    zo = z;
}

// Only the flag is cleared; the matrices stay in memory unused, and another transform_load is
// needed to switch the transformation on again.
void transform_off() { transform().active = false; }
