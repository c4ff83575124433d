// 4x4 matrices of the frames, small value comparisons, the VIEW and
// AXIS_SYSTEM matrix files and the older transformation of transfrm.dat.
//
// Matrix4: 16 32-bit reals m[0] to m[15], row r at m[4r] to m[4r+3]. A point
// (x, y, z) becomes
//   (x m0 + y m4 + z m8 + m12, x m1 + y m5 + z m9 + m13, x m2 + y m6 + z m10 + m14):
// the rows are the images of the three axes and the fourth row is the
// translation (row vectors: a point p becomes p x M). A vector uses the
// first three rows only; the fourth column takes no part in transforms.
//
// VIEW file (text):
//   line 1      "  %1d": 0 when the forward matrix is the identity, else 1
//               (skipped when read)
//   lines 2-5   forward matrix, line i (1-4) holding m[i-1], m[i+3], m[i+7],
//               m[i+11] ("  %f  %f  %f  %f")
//   lines 6-9   inverse matrix, the same way
//   lines 10-12 two reals each ("  %f  %f"), six further values of the view
// AXIS_SYSTEM file: lines 1-9 of a VIEW file.
//
// transfrm.dat ("$KMRZONE/transfrm.dat"): an integer (the transformation is
// active only when it is 1), three lines of three reals for the forward 3x3
// matrix F (line i: F(i,1), F(i,2), F(i,3), the image of axis i) and three
// for the inverse G, all read list-directed.
#pragma once

#include <string>

struct Matrix4 {
    float m[16];
};

constexpr float kRealEqualTolerance = 0.000001f; // relative (or absolute near 0)

// ------------------------------------------------------- matrices, values
void mat_identity(Matrix4& m);
void mat_copy(Matrix4& to, const Matrix4& from);
// Element by element with real_equal; false when either matrix is missing.
bool mat_equal(const Matrix4* a, const Matrix4* b);
// out = a x b; out may be a or b.
void mat_product(const Matrix4& a, const Matrix4& b, Matrix4& out);
// out = p x M (point) or its rotation part (vector); out may be p.
void mat_apply_point(const float p[3], const Matrix4& m, float out[3]);
void mat_apply_vector(const float v[3], const Matrix4& m, float out[3]);
// Adjugate by cofactors divided by its last element (the determinant for a
// matrix whose fourth column is (0, 0, 0, 1)). Returns 0, or -1 and leaves
// out untouched when that element is 0 (a singular matrix).
int mat_inverse(const Matrix4& m, Matrix4& out);

// |a| >= 1e-6: |a - b| < |a| x 1e-6; otherwise |b| < 1e-6.
bool real_equal(float a, float b);
// All 4 (6) differences below 1e-6 in size.
bool box2_equal(const float a[4], const float b[4]);
bool box3_equal(const float a[6], const float b[6]);
void vec_add(float a[3], const float b[3]); // a := a + b
void vec_sub(float a[3], const float b[3]); // a := a - b

// m := m x Rx(a1) x Ry(a2) x Rz(a3), angles in radians.
void mat_rotation(Matrix4& m, double a1, double a2, double a3);
// The angles of a rotation matrix: order 0 those of Rz(a3) x Ry(a2) x Rx(a1),
// any other order those of mat_rotation's Rx(a1) x Ry(a2) x Rz(a3).
void mat_angles(const Matrix4& m, double& a1, double& a2, double& a3, int order);
// Axis-aligned box (xmin, xmax, ymin, ymax, zmin, zmax) of a box taken
// through m.
void box_through_matrix(const float box[6], const Matrix4& m, float result[6]);

// ------------------------------------------------------------ matrix files
// view: 38 reals (forward, inverse, six values); m2: 32 reals (forward,
// inverse). Reads: 0, -21 no such file, -25 cannot open or a short line.
// Writes: 0, -26 cannot open or close.
int view_file_read(const std::string& path, float view[38]);
int view_file_write(const std::string& path, const float view[38]);
int axis_file_read(const std::string& path, float m2[32]);
int axis_file_write(const std::string& path, const float m2[32]);
// The same on the file of kind VIEW (101) or AXIS_SYSTEM (105) of a base
// name; -42 or an expansion status when the name cannot be built.
int view_read(const std::string& base, float view[38]);
int view_write(const std::string& base, const float view[38]);
int axis_read(const std::string& base, float m2[32]);
int axis_write(const std::string& base, const float m2[32]);

// ------------------------------------------------------- transfrm.dat
// Reads transfrm.dat; answers the open status (0 when opened).
int transform_load();
// (x', y', z') = (x, y, z) through F (G for the inverse) when active, else
// a copy.
void transform_apply(float x, float y, float z, float& xo, float& yo, float& zo);
void transform_apply_inverse(float x, float y, float z, float& xo, float& yo, float& zo);
void transform_off();
