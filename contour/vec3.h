// Three-dimensional vectors of 32-bit reals and the predicates of the curve
// fitter, with the kit's process-wide tolerance eps.
//
// The tolerance is kept together with its square; predicates compare squared
// quantities with eps^2. It starts at 0.001 (eps^2 = 1e-6).
#pragma once

struct Vec3 {
    float x = 0;
    float y = 0;
    float z = 0;

    Vec3& operator+=(const Vec3& b) {
        x += b.x;
        y += b.y;
        z += b.z;
        return *this;
    }
    Vec3& operator-=(const Vec3& b) {
        x -= b.x;
        y -= b.y;
        z -= b.z;
        return *this;
    }
};

inline Vec3 operator+(Vec3 a, const Vec3& b) { return a += b; }
inline Vec3 operator-(Vec3 a, const Vec3& b) { return a -= b; }
inline Vec3 operator*(const Vec3& a, float s) { return {a.x * s, a.y * s, a.z * s}; }
inline Vec3 operator*(float s, const Vec3& a) { return a * s; }
// Division by a real; the caller guarantees s != 0.
inline Vec3 operator/(const Vec3& a, float s) { return {a.x / s, a.y / s, a.z / s}; }

inline float dot(const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// |A - B|^2 and |A - B|, in 32-bit reals.
float nb_squared_distance(const Vec3& a, const Vec3& b);
float nb_distance(const Vec3& a, const Vec3& b);

// Sets the kit's tolerance to eps (and its square to eps^2).
void nb_set_eps(const float& eps);
// The kit's tolerance.
float nb_get_eps();
