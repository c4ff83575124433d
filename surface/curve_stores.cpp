// The library's module stores.
#include "surface/curve_stores.h"

void SplineStore::reserve_capacity() {
    auto size = static_cast<std::size_t>(capacity);
    // The size of x stands for all five arrays, which are only resized together here. An unchanged
    // capacity keeps the stored curve.
    if (x.size() == size) return;
    x.assign(size, 0.0f);
    y.assign(size, 0.0f);
    z.assign(size, 0.0f);
    w.assign(size, 1.0f);
    knots.assign(size, 0.0f);
}

CurrentCurve& srfcourb() {
    static CurrentCurve store;
    return store;
}

SplineStore& spline_store() {
    static SplineStore store;
    store.reserve_capacity();
    return store;
}

PolylineStore& polyline_store() {
    // Allocated once and not deleted, so references stay valid until the program ends.
    static auto* store = new PolylineStore();
    return *store;
}

void set_spline_capacity(int capacity) {
    SplineStore& s = spline_store();
    // A changed capacity refills the arrays, losing the stored curve.
    s.capacity = capacity;
    s.reserve_capacity();
}
