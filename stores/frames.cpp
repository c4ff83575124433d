// Coordinate frames.
#include "stores/frames.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "services/directory.h"
#include "services/expand.h"
#include "services/messages.h"
#include "stores/filekinds.h"

namespace {

// Keeps eight coordinate frames in one process-wide table and moves points, vectors and boxes
// between a frame and the computation frame. Defining a frame takes two steps: frame_load fills
// the slot's forward and inverse matrices, from a file or as the identity, then frame_combine
// derives to_calc and from_calc against CALCUL. Redefining CALCUL therefore recomputes every valid
// slot. Transforms read only the derived matrices, so a slot changed by frame_read or frame_read3
// alone keeps its old ones until it is combined.
constexpr int kLineSize = 128;            // bytes of a frame file line (127 characters)
constexpr int kNameCapacity = 128;        // bytes of a frame name and of the MACHINE file name
constexpr float kTiltTolerance = 0.001f;  // transform_box: Z turned when x or y moves more
constexpr float kTiltProbeZ = 10.0f;      // transform_box: second probe point's z
constexpr float kBoxStart = 999999.0f;    // transform_box: the empty box's bounds

struct Frames {
    FrameSlot slots[kFrames];
    Frames() { reset(); }
    void reset() {
        // Clears the flags too, so frames 4-8 come out undefined, and to_calc and from_calc hold
        // zeros until recompute fills them.
        std::memset(slots, 0, sizeof slots);
        const char* names[] = {"CAD", "MACHINE", "CALCUL"};
        // MACHINE starts defined but not valid, which is what makes load_machine_first load it
        // later. CALCUL is not valid either, so transforms answer -1 until the program defines it.
        int flags[] = {kFrameDefined | kFrameValid | kFrameIdentity, kFrameDefined | kFrameIdentity, kFrameDefined};
        for (int i = 0; i < 3; ++i) {
            std::snprintf(slots[i].name, sizeof slots[i].name, "%s", names[i]);
            slots[i].flags = flags[i];
            mat_identity(slots[i].forward);
            mat_identity(slots[i].inverse);
        }
    }
};

// The table is built on the first call, so it is ready even when a static initialiser elsewhere
// defines a frame.
Frames& frames() {
    static Frames f;
    return f;
}

// Frame numbers start at 1: n = 3 gives slots[2], while 0, 9 or a negative number gives nullptr.
FrameSlot* slot_of(int n) { return (n >= 1 && n <= kFrames) ? &frames().slots[n - 1] : nullptr; }

// A null slot counts as not valid, so slot_of(n) can be passed straight in for an unchecked n.
bool valid(const FrameSlot* s) { return s && (s->flags & kFrameValid); }

void set_name(FrameSlot& s, const char* name) { std::snprintf(s.name, sizeof s.name, "%s", name ? name : ""); }

// Sets only forward and inverse; to_calc, from_calc and kFrameCalcIdentity keep describing the
// previous state until recompute runs.
void make_identity(FrameSlot& s, const char* name) {
    mat_identity(s.forward);
    mat_identity(s.inverse);
    s.flags |= kFrameDefined | kFrameValid | kFrameIdentity;
    set_name(s, name);
}

std::string machine_file() {
    char name[kNameCapacity];
    (void)file_kind_name(name, kFileKindMachineFrame, "", kNameCapacity);
    return name;
}

void report(const char* format, const char* path) {
    char text[kNameCapacity + 32];
    std::snprintf(text, sizeof text, format, path);
    error_sink(text);
}

// Reads `rows` lines of `cols` numbers into the upper-left part of m (line i
// is column i of the row-vector matrix).
bool read_matrix(std::FILE* f, int rows, Matrix4& m) {
    const char* format = rows == 4 ? "%f%f%f%f" : "%f%f%f";
    for (int i = 0; i < rows; ++i) {
        char line[kLineSize];
        float v[4] = {0, 0, 0, 0};
        // A line longer than 127 characters is split here, and its rest is then taken as the next
        // matrix line.
        if (!std::fgets(line, sizeof line, f)) return false;
        // sscanf returns how many numbers it converted: a three-number line read with rows = 4
        // gives 3 and fails, which is what sends frame_read on to the 3x3 form. Numbers beyond the
        // expected ones are ignored.
        if (std::sscanf(line, format, &v[0], &v[1], &v[2], &v[3]) != rows) return false;
        // Spreads the line over every fourth element: with rows = 4 the second line (i = 1) goes
        // to m[1], m[5], m[9] and m[13], the last being the y translation.
        for (int j = 0; j < rows; ++j) m.m[4 * j + i] = v[j];
    }
    return true;
}

// Reads a frame file: a title line, then the forward and the inverse matrix
// of `rows` lines each (identity elsewhere). 1 when all of it was read, 0 on
// a short or malformed read, -1 when the file cannot be opened (reported).
int read_frame_file(const char* path, int rows, Matrix4& forward, Matrix4& inverse) {
    std::FILE* f = std::fopen(path, "r");
    if (!f) {
        report("cannot open %s", path);
        return -1;
    }
    char line[kLineSize];
    // Both start as the identity because a 3x3 file fills only the upper-left part and leaves the
    // translation and the last elements as set here.
    mat_identity(forward);
    mat_identity(inverse);
    bool ok = std::fgets(line, sizeof line, f) && read_matrix(f, rows, forward) && read_matrix(f, rows, inverse);
    std::fclose(f);
    return ok ? 1 : 0;
}

// The identity flag, from whether the forward matrix is the identity.
void mark_identity(FrameSlot& s) {
    Matrix4 id;
    mat_identity(id);
    if (mat_equal(&s.forward, &id)) s.flags |= kFrameIdentity;
    else s.flags &= ~kFrameIdentity;
}

// A frame file's matrices into the slot, which becomes valid.
void take_matrices(FrameSlot& s, const Matrix4& forward, const Matrix4& inverse) {
    s.forward = forward;
    s.inverse = inverse;
    s.flags |= kFrameValid;
    mark_identity(s);
}

// Both this slot and CALCUL must hold valid matrices. For CALCUL itself the product is its own
// forward and inverse, so it gives the identity, up to rounding, when the two really are inverses.
void recompute(FrameSlot& s) {
    FrameSlot& calc = frames().slots[kFrameCalcul - 1];
    mat_product(s.forward, calc.inverse, s.to_calc);
    mat_product(calc.forward, s.inverse, s.from_calc);
    Matrix4 id;
    mat_identity(id);
    // The flag lets transform return at once, without touching the data, when the two frames
    // coincide.
    if (mat_equal(&s.to_calc, &id)) s.flags |= kFrameCalcIdentity;
    else s.flags &= ~kFrameCalcIdentity;
}

// MACHINE is loaded on the first definition of any other frame.
void load_machine_first(int n) {
    FrameSlot& machine = frames().slots[kFrameMachine - 1];
    // The frame_define call below comes back here through frame_combine with n = kFrameMachine;
    // the first test ends that recursion.
    if (n == kFrameMachine || (machine.flags & kFrameValid)) return;
    std::string file = machine_file();
    if (path_exists(file.c_str())) frame_define(kFrameMachine, "MACHINE");
    else make_identity(machine, file.c_str());
}

// Every slot's derived matrices depend on CALCUL, so a new CALCUL refreshes all valid slots.
// Another frame refreshes only itself, and only once CALCUL is valid; before that it waits for
// CALCUL's own definition.
void combine_rest(int n) {
    FrameSlot* s = slot_of(n);
    if (n == kFrameCalcul) {
        for (int k = kFrames; k >= 1; --k) {
            FrameSlot* other = slot_of(k);
            if ((other->flags & kFrameDefined) && valid(other)) recompute(*other);
        }
    } else if (valid(slot_of(kFrameCalcul))) {
        recompute(*s);
    }
}

int frame_combine(int n) {
    // Must come before combine_rest: a MACHINE that has just become the identity through
    // make_identity is not combined there, and gets its matrices from the loop that runs for
    // CALCUL.
    load_machine_first(n);
    combine_rest(n);
    return 0;
}

int frame_combine_scaled(int n, float k) {
    if (k == 0.0f) return -1; // no frame can scale by 0
    load_machine_first(n);
    FrameSlot* s = slot_of(n);
    Matrix4 scale, unscale;
    mat_identity(scale);
    mat_identity(unscale);
    for (int i = 0; i < 3; ++i) {
        // 5 * i picks the diagonal elements 0, 5 and 10; element 15 stays 1, so only x, y and z
        // are scaled.
        scale.m[5 * i] = k;
        unscale.m[5 * i] = 1.0f / k;
    }
    // With k = 2, a point at x = 10 is first brought to 5 and then taken through forward, while a
    // point coming back through inverse is doubled at the end. Changing both sides keeps the two
    // matrices inverse to each other.
    mat_product(s->inverse, scale, s->inverse);
    mat_product(unscale, s->forward, s->forward);
    combine_rest(n);
    return 0;
}

// Fills the slot but does not combine it. n must already be known to lie in 1-8, as s is not
// tested here; both define routines check it first. The special names are compared exactly,
// including case.
int frame_load(int n, const char* name) {
    FrameSlot* s = slot_of(n);
    std::string nm = name ? name : "";
    if (nm == "CAD" || nm == "CAO") {
        make_identity(*s, name);
        return 0;
    }
    if (nm == "MACHINE") {
        std::string file = machine_file();
        // A missing machine file is no error: the slot becomes the identity. The name decides
        // this, not n, so any slot can take the machine frame.
        if (!path_exists(file.c_str())) {
            make_identity(*s, name);
            return 0;
        }
        if (frame_read(file.c_str(), n) != 0) return -1;
    } else if (frame_read(name, n) != 0) {
        return -1;
    }
    // Set only after a successful read, so a failed load leaves a free slot free for choose_frame.
    s->flags |= kFrameDefined;
    set_name(*s, name);
    return 0;
}

int transform(int n, float* data, int count, bool single, bool from, bool vector) {
    FrameSlot* s = slot_of(n);
    if (!valid(s) || !valid(slot_of(kFrameCalcul))) return -1;
    if (s->flags & kFrameCalcIdentity) return 0;
    const Matrix4& m = from ? s->from_calc : s->to_calc;
    for (int i = 0; i < count; ++i) {
        float* p = data + 3 * i;
        // Vectors are tested in the same way as points, by their first component.
        bool separator = single ? p[0] > kFrameSeparatorX : p[0] >= kFrameSeparatorX;
        if (separator) continue;
        if (vector) mat_apply_vector(p, m, p);
        else mat_apply_point(p, m, p);
    }
    return 0;
}

// The count is taken as a signed 16-bit value and negatives become 0: 40000 turns into -25536 and
// then 0, and 65537 turns into 1.
int array_count(int count) { return std::max(0, static_cast<int>(static_cast<std::int16_t>(count))); }

// Drops trailing blanks and control characters, then cuts to 127 characters so that the name fits
// a slot with its terminator.
std::string trimmed_name(std::string_view name) {
    while (!name.empty() && static_cast<unsigned char>(name.back()) <= 0x20) name.remove_suffix(1);
    return std::string(name.substr(0, kNameCapacity - 1));
}

// Frame 0 asks for the first free frame of 4-8; false when none is.
bool choose_frame(int& n) {
    if (n != 0) return true;
    for (int k = 4; k <= kFrames; ++k)
        if (!(slot_of(k)->flags & kFrameDefined)) {
            n = k;
            return true;
        }
    return false;
}

} // namespace

const FrameSlot* frame_slot(int n) { return slot_of(n); }
void frames_reset() { frames().reset(); }

int frame_read(const char* path, int n) {
    FrameSlot* s = slot_of(n);
    if (!s) return -1;
    // Cleared before anything can fail, so a slot whose read fails answers -1 in transforms
    // instead of using its earlier matrices.
    s->flags &= ~kFrameValid;
    if (!path || !path_exists(path)) return -1;
    // The file is read into locals, so a read that breaks off halfway never leaves mixed matrices
    // in the slot.
    Matrix4 forward, inverse;
    int got = read_frame_file(path, 4, forward, inverse);
    if (got < 0) return -1;
    if (got == 0) return frame_read3(path, n);
    take_matrices(*s, forward, inverse);
    return 0;
}

// Called directly, a failed read leaves the slot's valid flag as it was; coming from frame_read,
// the flag is already cleared.
int frame_read3(const char* path, int n) {
    FrameSlot* s = slot_of(n);
    if (!s) return -1;
    Matrix4 forward, inverse;
    int got = read_frame_file(path, 3, forward, inverse);
    if (got < 0) return -1;
    if (got == 0) {
        report("read error %s", path);
        return -1;
    }
    take_matrices(*s, forward, inverse);
    return 0;
}

int frame_define(int n, const char* name) {
    if (!slot_of(n) || frame_load(n, name) != 0) return -1;
    return frame_combine(n);
}

int frame_define_scaled(int n, float scale, const char* name) {
    if (!slot_of(n) || frame_load(n, name) != 0) return -1;
    return frame_combine_scaled(n, scale);
}

// matrices holds the 16 forward elements followed by the 16 inverse ones. Nothing checks that the
// two belong together, and the slot keeps its name.
int frame_set(int n, const float matrices[32]) {
    FrameSlot* s = slot_of(n);
    if (!s) return -1;
    std::memcpy(s->forward.m, matrices, sizeof s->forward.m);
    std::memcpy(s->inverse.m, matrices + 16, sizeof s->inverse.m);
    s->flags |= kFrameDefined | kFrameValid;
    mark_identity(*s);
    return frame_combine(n);
}

namespace {
// Frame n's matrix to or from the computation frame: -1 and the identity
// until both frames are defined.
int calc_matrix(int n, Matrix4 FrameSlot::*which, Matrix4& m) {
    FrameSlot* s = slot_of(n);
    if (!valid(s) || !valid(slot_of(kFrameCalcul))) {
        mat_identity(m);
        return -1;
    }
    m = s->*which;
    return 0;
}
} // namespace

int frame_matrix(int n, Matrix4& m) { return calc_matrix(n, &FrameSlot::to_calc, m); }

int frame_inverse(int n, Matrix4& m) { return calc_matrix(n, &FrameSlot::from_calc, m); }

int frame_to_calc(int n, float point[3]) { return transform(n, point, 1, true, false, false); }
int calc_to_frame(int n, float point[3]) { return transform(n, point, 1, true, true, false); }
int frame_to_calc_vector(int n, float vector[3]) { return transform(n, vector, 1, true, false, true); }
int calc_to_frame_vector(int n, float vector[3]) { return transform(n, vector, 1, true, true, true); }
int frame_to_calc_points(int n, int count, float* points) {
    return transform(n, points, array_count(count), false, false, false);
}
int calc_to_frame_points(int n, int count, float* points) {
    return transform(n, points, array_count(count), false, true, false);
}
int frame_to_calc_vectors(int n, int count, float* vectors) {
    return transform(n, vectors, array_count(count), false, false, true);
}
int calc_to_frame_vectors(int n, int count, float* vectors) {
    return transform(n, vectors, array_count(count), false, true, true);
}

// ------------------------------------------------------ fixed-length entries
void frame_define_f(int& n, std::string_view name, int& status) {
    // status is not written for frame 1, so the caller must set it beforehand.
    if (n == kFrameCad) return;
    if (!choose_frame(n)) {
        status = -1;
        return;
    }
    // n keeps the number picked by choose_frame even when the definition then fails with -1.
    status = frame_define(n, trimmed_name(name).c_str());
}

void frame_define_scaled_f(int& n, float scale, std::string_view name, int& status) {
    if (n == kFrameCad) return;
    if (!choose_frame(n)) {
        status = -1;
        return;
    }
    status = frame_define_scaled(n, scale, trimmed_name(name).c_str());
}

void frame_matrix_f(int n, Matrix4& m, int& status) { status = frame_matrix(n, m); }
void frame_inverse_f(int n, Matrix4& m, int& status) { status = frame_inverse(n, m); }

// The input is copied first, so result holds the untransformed values when the routine answers -1.
// memmove allows in and result to be the same array.
#define FRAME_SINGLE_F(entry, routine)                                                  \
    void entry(int n, const float in[3], float result[3], int& status) {              \
        std::memmove(result, in, 3 * sizeof(float));                                   \
        status = routine(n, result);                                                   \
    }
// The copy uses the same array_count as the routine, so exactly the triples that will be
// transformed are copied, and a negative count copies nothing.
#define FRAME_ARRAY_F(entry, routine)                                                   \
    void entry(int n, int count, const float* in, float* result, int& status) {       \
        std::memmove(result, in, static_cast<std::size_t>(array_count(count)) * 3 * sizeof(float)); \
        status = routine(n, count, result);                                            \
    }
FRAME_SINGLE_F(frame_to_calc_f, frame_to_calc)
FRAME_SINGLE_F(calc_to_frame_f, calc_to_frame)
FRAME_SINGLE_F(frame_to_calc_vector_f, frame_to_calc_vector)
FRAME_SINGLE_F(calc_to_frame_vector_f, calc_to_frame_vector)
FRAME_ARRAY_F(frame_to_calc_points_f, frame_to_calc_points)
FRAME_ARRAY_F(calc_to_frame_points_f, calc_to_frame_points)
FRAME_ARRAY_F(frame_to_calc_vectors_f, frame_to_calc_vectors)
FRAME_ARRAY_F(calc_to_frame_vectors_f, calc_to_frame_vectors)

// ------------------------------------------------------------- helpers
void frame_point_to(float x, float y, float z, float& xo, float& yo, float& zo, int n) {
    float p[3] = {x, y, z}, r[3];
    int status = 0;
    // The status is dropped: r already holds a copy of the input, so a frame that is not valid
    // gives the point back unchanged.
    frame_to_calc_f(n, p, r, status);
    xo = r[0];
    yo = r[1];
    zo = r[2];
}

void frame_point_from(float x, float y, float z, float& xo, float& yo, float& zo, int n) {
    float p[3] = {x, y, z}, r[3];
    int status = 0;
    calc_to_frame_f(n, p, r, status);
    xo = r[0];
    yo = r[1];
    zo = r[2];
}

void box_extend(float x, float y, float z, float box[6]) {
    box[0] = std::min(box[0], x);
    box[1] = std::max(box[1], x);
    box[2] = std::min(box[2], y);
    box[3] = std::max(box[3], y);
    box[4] = std::min(box[4], z);
    box[5] = std::max(box[5], z);
}

void transform_box(const float box[6], float result[6], int n) {
    float a[3], b[3];
    // Compares where z = 0 and z = 10 on the Z axis end up. If x or y differs by more than 0.001,
    // the frame's Z is not parallel to that of the computation frame.
    frame_point_to(0, 0, 0, a[0], a[1], a[2], n);
    frame_point_to(0, 0, kTiltProbeZ, b[0], b[1], b[2], n);
    bool tilted = std::fabs(a[0] - b[0]) > kTiltTolerance || std::fabs(a[1] - b[1]) > kTiltTolerance;
    // Each minimum starts above its maximum, so the first corner replaces both, provided its
    // coordinates lie within plus or minus 999999.
    float r[6] = {kBoxStart, -kBoxStart, kBoxStart, -kBoxStart, kBoxStart, -kBoxStart};
    const float xs[2] = {box[0], box[1]}, ys[2] = {box[2], box[3]}, zs[2] = {box[4], box[5]};
    // (xmin, ymin, zmin), (xmax, ymin, zmin), (xmax, ymax, zmin), (xmin, ymax, zmin),
    // (xmin, ymin, zmax), then when Z is tilted the other three corners at zmax.
    const int corners[8][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
    // With Z upright, a rotation gives the zmax corners the same x and y as those at zmin, so one
    // of them is enough for the z range. A tilted Z needs all eight.
    int used = tilted ? 8 : 5;
    for (int c = 0; c < used; ++c) {
        float p[3];
        frame_point_to(xs[corners[c][0]], ys[corners[c][1]], zs[corners[c][2]], p[0], p[1], p[2], n);
        box_extend(p[0], p[1], p[2], r);
    }
    // Written at the very end, so result may be the same array as box.
    std::memcpy(result, r, sizeof r);
}
