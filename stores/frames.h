// Coordinate frames: eight frame slots per process, each with its forward
// and inverse matrix (stores/matrix.h) and the matrices to and from the
// computation frame, and the point and vector transforms between them.
//
//   FRAME NAME     AT START
//       1 CAD      the identity, valid
//       2 MACHINE  the identity, not valid until loaded: from the file of
//                  kind KELMOR_AXIS_SYSTEM ($KMRZONE/transfo.dat) when it
//                  exists, on the first definition of another frame
//       3 CALCUL   the computation frame the program defines
//     4-8 free
//
// to-computation = forward of the frame x inverse of CALCUL; from-computation
// = forward of CALCUL x inverse of the frame (row vectors: the frame's
// forward matrix applies first). Transforms answer -1, the data unchanged,
// until both the frame and CALCUL have valid matrices. A point whose x is
// above 90000 (single forms) or at least 90000 (array forms) is a separator
// and stays as it is.
//
// Frame file: a skipped first line, then four lines of four reals for the
// forward matrix and four for the inverse; line i (1-4) gives output
// coordinate i, x'i = a x + b y + c z + d, stored as m[i-1], m[i+3], m[i+7],
// m[i+11]. A file whose lines do not all hold four numbers is read again as
// a 3x3 frame file (three lines of three reals each, no translation).
#pragma once

#include <string_view>

#include "stores/matrix.h"

constexpr int kFrames = 8;
constexpr int kFrameCad = 1;
constexpr int kFrameMachine = 2;
constexpr int kFrameCalcul = 3;
constexpr int kFrameDefined = 1;       // flag: the slot is defined
constexpr int kFrameValid = 2;         // flag: its matrices are valid
constexpr int kFrameIdentity = 4;      // flag: forward matrix is the identity
constexpr int kFrameCalcIdentity = 8;  // flag: to-computation is the identity
constexpr float kFrameSeparatorX = 90000.0f;

struct FrameSlot {
    char name[128];
    int flags;
    Matrix4 forward;
    Matrix4 inverse;
    Matrix4 to_calc;
    Matrix4 from_calc;
};

// The slot of frame n (1-8), for inspection; nullptr outside 1-8.
const FrameSlot* frame_slot(int n);
// Back to the slots of program start.
void frames_reset();

// Library routines: 0, or -1 for a frame outside 1-8, an undefined frame or
// a frame file that cannot be read.
int frame_define(int n, const char* name);
int frame_define_scaled(int n, float scale, const char* name);
int frame_set(int n, const float matrices[32]);
int frame_matrix(int n, Matrix4& m);
int frame_inverse(int n, Matrix4& m);
int frame_to_calc(int n, float point[3]);
int calc_to_frame(int n, float point[3]);
int frame_to_calc_vector(int n, float vector[3]);
int calc_to_frame_vector(int n, float vector[3]);
int frame_to_calc_points(int n, int count, float* points);
int calc_to_frame_points(int n, int count, float* points);
int frame_to_calc_vectors(int n, int count, float* vectors);
int calc_to_frame_vectors(int n, int count, float* vectors);
int frame_read(const char* path, int n);
int frame_read3(const char* path, int n);

// Fixed-length entries (input copied to the result, then transformed).
// Frame 1 is never redefined; frame 0 asks for the first free frame of 4-8
// (stored back into n; status -1 when none is free).
void frame_define_f(int& n, std::string_view name, int& status);
void frame_define_scaled_f(int& n, float scale, std::string_view name, int& status);
void frame_matrix_f(int n, Matrix4& m, int& status);
void frame_inverse_f(int n, Matrix4& m, int& status);
void frame_to_calc_f(int n, const float point[3], float result[3], int& status);
void calc_to_frame_f(int n, const float point[3], float result[3], int& status);
void frame_to_calc_vector_f(int n, const float vector[3], float result[3], int& status);
void calc_to_frame_vector_f(int n, const float vector[3], float result[3], int& status);
void frame_to_calc_points_f(int n, int count, const float* points, float* result, int& status);
void calc_to_frame_points_f(int n, int count, const float* points, float* result, int& status);
void frame_to_calc_vectors_f(int n, int count, const float* vectors, float* result, int& status);
void calc_to_frame_vectors_f(int n, int count, const float* vectors, float* result, int& status);

// Helpers of the numeric modules.
void frame_point_to(float x, float y, float z, float& xo, float& yo, float& zo, int n);
void frame_point_from(float x, float y, float z, float& xo, float& yo, float& zo, int n);
// Widens box (xmin, xmax, ymin, ymax, zmin, zmax) to hold the point.
void box_extend(float x, float y, float z, float box[6]);
// The box of a box taken through frame n.
void transform_box(const float box[6], float result[6], int n);
