// The point-on-surface routine of the curve and surface library and the
// offset surface point built on it.
//
// The routine installed at start knows no surface: it leaves the point it is
// given as it is, so a caller that prepares the parameter point (u, v, 0)
// gets that point back. A caller that holds a surface installs its own
// routine (for instance one that evaluates a surface bloc with evsurf).
#pragma once

using SurfacePointRoutine = void (*)(float u, float v, float point[3]);

// The point of the surface at (u, v) through the installed routine.
void calpon(float u, float v, float point[3]);
// Installs a routine (nullptr: back to the one that computes nothing).
void set_surface_point_routine(SurfacePointRoutine routine);

// The point at distance `offset` from the surface point at (u, v) along the
// surface's unit normal (z not negative), the normal being that of the
// plane through the points at (u, v), (u + h, v) and (u, v + h) with h the
// parameter step 0.05. When no normal can be formed the program stops with
// "Software error offset surface kmrgen51" on the console and
// " Software error  offset surface kmrgen51 " on standard error.
void offset_surface_point(float u, float v, float offset, float point[3]);
