// 4x4 matrices and small value comparisons.
#include "stores/matrix.h"

#include <cmath>
#include <cstring>

namespace {

// |a1| up to a quarter turn from the x axis: cos a1 is the safer divisor
// (|cos a1| >= 0.707 there, |sin a1| >= 0.707 elsewhere).
constexpr double kQuarterPi = 0.7853981633974483;
// Beyond 135 degrees the cosine is large again, though negative, so angles near pi also divide by
// it.
constexpr double kThreeQuarterPi = 2.356194490192345;

// Determinant of the 3x3 minor of m without row r and column c.
float minor3(const Matrix4& a, int r, int c) {
    // The nine remaining elements are packed row by row, so s[0] to s[2] form the first row, along
    // which the determinant is then expanded.
    float s[9];
    int k = 0;
    for (int i = 0; i < 4; ++i) {
        if (i == r) continue;
        for (int j = 0; j < 4; ++j) {
            if (j == c) continue;
            s[k++] = a.m[4 * i + j];
        }
    }
    return s[0] * (s[4] * s[8] - s[5] * s[7]) - s[1] * (s[3] * s[8] - s[5] * s[6]) +
           s[2] * (s[3] * s[7] - s[4] * s[6]);
}

// Row 1 is the image of the y axis, (0, cos a, sin a), so a positive angle turns y towards z; a =
// pi/2 takes y onto z.
Matrix4 rotation_x(double a) {
    Matrix4 r;
    mat_identity(r);
    r.m[5] = static_cast<float>(std::cos(a));
    r.m[6] = static_cast<float>(std::sin(a));
    r.m[9] = static_cast<float>(-std::sin(a));
    r.m[10] = static_cast<float>(std::cos(a));
    return r;
}

// The signs are swapped against the other two rotations because a positive turn about y takes z
// towards x, and x towards -z.
Matrix4 rotation_y(double a) {
    Matrix4 r;
    mat_identity(r);
    r.m[0] = static_cast<float>(std::cos(a));
    r.m[2] = static_cast<float>(-std::sin(a));
    r.m[8] = static_cast<float>(std::sin(a));
    r.m[10] = static_cast<float>(std::cos(a));
    return r;
}

Matrix4 rotation_z(double a) {
    Matrix4 r;
    mat_identity(r);
    r.m[0] = static_cast<float>(std::cos(a));
    r.m[1] = static_cast<float>(std::sin(a));
    r.m[4] = static_cast<float>(-std::sin(a));
    r.m[5] = static_cast<float>(std::cos(a));
    return r;
}

// The tolerance is absolute, unlike real_equal's. Between values above 16 neighbouring floats lie
// more than 1e-6 apart, so there only identical values pass. The negated test also makes a NaN
// count as different.
bool boxes_equal(const float* a, const float* b, int n) {
    for (int i = 0; i < n; ++i)
        if (!(std::fabs(a[i] - b[i]) < kRealEqualTolerance)) return false;
    return true;
}

} // namespace

void mat_identity(Matrix4& m) {
    std::memset(m.m, 0, sizeof m.m);
    m.m[0] = m.m[5] = m.m[10] = m.m[15] = 1.0f;
}

void mat_copy(Matrix4& to, const Matrix4& from) { to = from; }

bool mat_equal(const Matrix4* a, const Matrix4* b) {
    if (!a || !b) return false;
    for (int i = 0; i < 16; ++i)
        if (!real_equal(a->m[i], b->m[i])) return false;
    return true;
}

void mat_product(const Matrix4& a, const Matrix4& b, Matrix4& out) {
    // The sum is built in a local matrix because out may be one of the factors, as it is in
    // mat_rotation; writing directly would overwrite elements still to be read.
    Matrix4 r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            float s = 0.0f;
            for (int k = 0; k < 4; ++k) s += a.m[4 * i + k] * b.m[4 * k + j];
            r.m[4 * i + j] = s;
        }
    out = r;
}

void mat_apply_point(const float p[3], const Matrix4& m, float out[3]) {
    float x = p[0], y = p[1], z = p[2];
    out[0] = x * m.m[0] + y * m.m[4] + z * m.m[8] + m.m[12];
    out[1] = x * m.m[1] + y * m.m[5] + z * m.m[9] + m.m[13];
    out[2] = x * m.m[2] + y * m.m[6] + z * m.m[10] + m.m[14];
}

// Leaving out the fourth row keeps directions and edge lengths independent of the translation;
// box_through_matrix relies on this for its edges.
void mat_apply_vector(const float v[3], const Matrix4& m, float out[3]) {
    float x = v[0], y = v[1], z = v[2];
    out[0] = x * m.m[0] + y * m.m[4] + z * m.m[8];
    out[1] = x * m.m[1] + y * m.m[5] + z * m.m[9];
    out[2] = x * m.m[2] + y * m.m[6] + z * m.m[10];
}

// inverse(M) = adj(M) / det(M), adj(M)[i][j] = (-1)^(i+j) minor(M, j, i).
// For M with fourth column (0, 0, 0, 1), det(M) equals the minor of its
// last element, adj(M)[3][3].
int mat_inverse(const Matrix4& m, Matrix4& out) {
    Matrix4 adj;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            // Row and column are swapped on purpose: the adjugate is the transposed cofactor
            // matrix.
            float c = minor3(m, j, i);
            adj.m[4 * i + j] = ((i + j) % 2 == 0) ? c : -c;
        }
    float last = adj.m[15];
    if (last == 0.0f) return -1;
    // For a scaling by 2 on all three axes, last is 8 and adj.m[0] is 4, which gives 0.5 as the
    // inverse scale, while adj.m[15] becomes 8 / 8 = 1.
    for (float& v : adj.m) v /= last;
    out = adj;
    return 0;
}

// The tolerance scales with a: 1000 and 1000.0005 are equal, since 0.0005 is below 1000 x 1e-6 =
// 0.001. Near 0 a relative test would demand almost exact equality, so there b only has to be tiny
// as well.
bool real_equal(float a, float b) {
    if (std::fabs(a) >= kRealEqualTolerance) return std::fabs(a - b) < std::fabs(a) * kRealEqualTolerance;
    return std::fabs(b) < kRealEqualTolerance;
}

bool box2_equal(const float a[4], const float b[4]) { return boxes_equal(a, b, 4); }
bool box3_equal(const float a[6], const float b[6]) { return boxes_equal(a, b, 6); }

void vec_add(float a[3], const float b[3]) {
    for (int i = 0; i < 3; ++i) a[i] += b[i];
}
void vec_sub(float a[3], const float b[3]) {
    for (int i = 0; i < 3; ++i) a[i] -= b[i];
}

// With row vectors the factors act from left to right: a point goes through the old m first, then
// turns about the fixed x, y and z axes in that order.
void mat_rotation(Matrix4& m, double a1, double a2, double a3) {
    mat_product(m, rotation_x(a1), m);
    mat_product(m, rotation_y(a2), m);
    mat_product(m, rotation_z(a3), m);
}

// Both branches take a1 from two elements that share the factor cos a2, then recover cos a2 itself
// to get a2. That recovered cosine comes out non-negative, so a2 lies within a quarter turn of 0.
// Angles (0, 2, 0) therefore come back as a1 = pi, a2 = 1.14 and a3 = pi or -pi, which describe
// the same rotation.
void mat_angles(const Matrix4& m, double& a1, double& a2, double& a3, int order) {
    const float* e = m.m;
    if (order == 0) {
        a1 = std::atan2(-e[9], e[10]);
        bool near_x = std::fabs(a1) <= kQuarterPi || std::fabs(a1) >= kThreeQuarterPi;
        // In this order e[8] is sin a2, e[9] is -sin a1 cos a2 and e[10] is cos a1 cos a2, so
        // either quotient yields cos a2. With a1 at pi/2 the first would divide almost 0 by almost
        // 0.
        a2 = near_x ? std::atan2(e[8], e[10] / std::cos(a1)) : std::atan2(e[8], -e[9] / std::sin(a1));
        a3 = std::atan2(-e[4], e[0]);
    } else {
        a1 = std::atan2(e[6], e[10]);
        bool near_x = std::fabs(a1) <= kQuarterPi || std::fabs(a1) >= kThreeQuarterPi;
        // Here e[2] is -sin a2, e[6] is sin a1 cos a2 and e[10] is cos a1 cos a2.
        a2 = near_x ? std::atan2(-e[2], e[10] / std::cos(a1)) : std::atan2(-e[2], e[6] / std::sin(a1));
        a3 = std::atan2(e[1], e[0]);
    }
}

// The box is its corner (xmin, ymin, zmin) plus the three edge vectors; on
// each axis the image's minimum adds the negative edge components to the
// corner's image, its maximum the positive ones.
void box_through_matrix(const float box[6], const Matrix4& m, float result[6]) {
    const float corner[3] = {box[0], box[2], box[4]};
    const float edges[3][3] = {{box[1] - box[0], 0, 0}, {0, box[3] - box[2], 0}, {0, 0, box[5] - box[4]}};
    float c[3];
    // Only the corner goes through as a point; edges taken the same way would add the translation
    // again for each of them.
    mat_apply_point(corner, m, c);
    float lo[3] = {c[0], c[1], c[2]}, hi[3] = {c[0], c[1], c[2]};
    for (const auto& edge : edges) {
        float e[3];
        mat_apply_vector(edge, m, e);
        // For a unit box at the origin turned a quarter about z, the x edge becomes (0, 1, 0) and
        // the y edge (-1, 0, 0), so x runs from -1 to 0 and y from 0 to 1.
        for (int k = 0; k < 3; ++k) (e[k] < 0 ? lo[k] : hi[k]) += e[k];
    }
    for (int k = 0; k < 3; ++k) {
        result[2 * k] = lo[k];
        result[2 * k + 1] = hi[k];
    }
}
