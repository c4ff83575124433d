#include "contour/vec3.h"

#include <cmath>

namespace {

// The kit's tolerance (mm) and its square, set together.
float g_eps = 0.001f;
float g_eps_squared = 1e-6f;

} // namespace

float nb_squared_distance(const Vec3& a, const Vec3& b) {
    const Vec3 d = a - b;
    return dot(d, d);
}

float nb_distance(const Vec3& a, const Vec3& b) { return std::sqrt(nb_squared_distance(a, b)); }

void nb_set_eps(const float& eps) {
    g_eps = eps;
    g_eps_squared = eps * eps;
}

float nb_get_eps() { return g_eps; }
