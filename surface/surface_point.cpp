// The point-on-surface routine and the offset surface point.
#include "surface/surface_point.h"

#include <cstdio>

#include "platform/recio.h"
#include "surface/geometry_helpers.h"

namespace {

constexpr float kNormalStep = 0.05f;   // parameter step of the normal's plane
// The routine installed at start: it knows no surface and leaves the
// caller's point as it is.
void point_on_nothing(float /*u*/, float /*v*/, float /*point*/[3]) {}

SurfacePointRoutine g_routine = point_on_nothing;

} // namespace

void calpon(float u, float v, float point[3]) { g_routine(u, v, point); }

void set_surface_point_routine(SurfacePointRoutine routine) {
    g_routine = routine ? routine : point_on_nothing;
}

void offset_surface_point(float u, float v, float offset, float point[3]) {
    float p[3] = {u, v, 0.0f};
    float pu[3] = {u + kNormalStep, v, 0.0f};
    float pv[3] = {u, v + kNormalStep, 0.0f};
    calpon(u, v, p);
    calpon(u + kNormalStep, v, pu);
    calpon(u, v + kNormalStep, pv);
    float normal[3];
    int ok = 0;
    plane_normal(p, pu, pv, normal, ok);
    if (!ok) {
        (void)rt::write_fmt(rt::kStar, "(a)", "Software error offset surface kmrgen51");
        std::fprintf(stderr, " Software error  offset surface kmrgen51 \n");
        std::fflush(stderr);
        rt::stop();
    }
    for (int k = 0; k < 3; ++k) point[k] = p[k] + offset * normal[k];
}
