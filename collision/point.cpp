/*
 * Computes lengths and distances of 3D points and scales them to unit length, reporting a zero
 * length.
 */
#include "collision/point.h"

#include <cmath>

#include "platform/recio.h"

namespace {
// Where the consistency checks of the normalisations report from.
constexpr const char* kPointSource = "point.cpp";
constexpr int kNormalizeLine = 36;
constexpr int kNormalizedLine = 51;
constexpr const char* kNormCheck = "norm != 0.f";
} // namespace

float Point3::length() const { return std::sqrt(x * x + y * y + z * z); }

float Point3::normalize() {
    float norm = length();
    // Only a length of exactly 0 is reported; a NaN compares unequal to 0 and passes. (3, 4, 0)
    // returns 5 and becomes (0.6, 0.8, 0).
    if (!(norm != 0.f)) rt::assertion_failed(kNormCheck, kPointSource, kNormalizeLine);
    x /= norm;
    y /= norm;
    z /= norm;
    return norm;
}

Point3 Point3::normalized() const {
    float norm = length();
    if (!(norm != 0.f)) rt::assertion_failed(kNormCheck, kPointSource, kNormalizedLine);
    return {x / norm, y / norm, z / norm};
}

float Point3::distance(const Point3& a, const Point3& b) { return (a - b).length(); }
