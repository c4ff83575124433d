// The module stores of the curve and surface library: a curve held by value
// (Bernstein or power basis), the spline store of a rational B-spline and
// the point-list store of the polyline readers. A curve held by value is
// referred to by its negated type.
#pragma once

#include <vector>

constexpr int kNetPoints = 21;          // control points of a Bézier / power curve (degree <= 20)
constexpr int kSplineStoreLibrary = 20000; // control points and knots of a spline
constexpr int kSplineStoreCurvepts = 10000;
constexpr int kPolylineStore = 15000;   // points of a polyline read by value
constexpr int kMaxSplineDegree = 28;    // the basis table holds 30 x 30 values

// A Bézier or power-basis curve: n control points or coefficients, double
// precision.
struct CurveNet {
    double p[kNetPoints][3] = {};
    int n = 0;
};

// A rational B-spline: n control points with weights, degree d, knots
// 1..nk (stored from index 0). Weights are 1 unless the curve is rational.
struct SplineStore {
    std::vector<float> x, y, z, w;
    std::vector<float> knots;
    int n = 0;
    int d = 0;
    int rational = 0;
    int nk = 0;
    float tmin = 0.0f, tmax = 1.0f;
    int capacity = kSplineStoreLibrary;
    // Sizes the arrays to the capacity (done on first use).
    void reserve_capacity();
};

// The polyline store: three columns of 15000.
struct PolylineStore {
    float x[kPolylineStore];
    float y[kPolylineStore];
    float z[kPolylineStore];
};

// The reader's current curve held by value and its range.
struct CurrentCurve {
    CurveNet net;
    float t0 = 0.0f, t1 = 1.0f;
};

CurrentCurve& srfcourb();
SplineStore& spline_store();
PolylineStore& polyline_store();
// The capacity of the spline store (20000, or 10000 in curvepts).
void set_spline_capacity(int capacity);
