// Control net of a surface, in memory and on unit 54.
#include "converters/control_net.h"

#include <array>
#include <vector>

#include "platform/recio.h"
#include "services/messages.h"

namespace {

struct Net {
    int nu = 0, nv = 0;
    std::vector<std::array<double, 4>> points;   // the first 100000
};
Net g_net;

// Point numbers run from 1. Numbers past 100000 go to unit 54 as 32-bit reals, so those points
// come back with less precision than the doubles kept in memory; point 100001 becomes record 1.
void store(int number, const std::array<double, 4>& p) {
    if (number <= kNetInMemory) {
        g_net.points[static_cast<std::size_t>(number - 1)] = p;
        return;
    }
    float r[4] = {static_cast<float>(p[0]), static_cast<float>(p[1]), static_cast<float>(p[2]),
                  static_cast<float>(p[3])};
    if (rt::write_raw(rt::checked(rt::rec(kNetOverflowUnit, number - kNetInMemory)), rt::array(r, 4)) != rt::kOk)
        fatal_error("nurlec", "Write error, rec=%", {number - kNetInMemory});
}

void start(int nu, int nv) {
    // Tests the product by division, so nu * nv cannot overflow here or in the callers, which
    // recompute it as an int. For 50000 x 50000, 2147483647 / 50000 is 42949, less than nu, and
    // the net is refused. The nv > 0 test keeps the division from a zero divisor.
    if (nu < 0 || nv < 0 || (nv > 0 && nu > 2147483647 / nv))
        fatal_error("nurlec", "Control net of % x % points", {nu, nv});
    g_net.nu = nu;
    g_net.nv = nv;
    long total = static_cast<long>(nu) * nv;
    // Replaces the previous net and sizes the memory part to the smaller of the total and 100000,
    // the bound store and point rely on when they index.
    g_net.points.assign(static_cast<std::size_t>(total < kNetInMemory ? total : kNetInMemory), {0, 0, 0, 0});
}

std::array<double, 4> point(int i, int j) {
    // Without this test i = nu would silently give the first point of row j + 1.
    if (i < 0 || j < 0 || i >= g_net.nu || j >= g_net.nv)
        fatal_error("nurpnt", "Point (%, %) outside the control net", {i, j});
    // With nu = 4, point (1, 2) is number 2 x 4 + 1 + 1 = 10.
    int number = j * g_net.nu + i + 1;
    if (number <= kNetInMemory) return g_net.points[static_cast<std::size_t>(number - 1)];
    float r[4] = {0, 0, 0, 0};
    if (rt::read_raw(rt::checked(rt::rec(kNetOverflowUnit, number - kNetInMemory)), rt::array(r, 4)) != rt::kOk)
        fatal_error("nurpnt", "Read error, idx=%", {number - kNetInMemory});
    return {r[0], r[1], r[2], r[3]};
}

} // namespace

void nurlec(int nu, int nv, int unit) {
    start(nu, nv);
    int total = nu * nv;
    for (int n = 1; n <= total; ++n) {
        std::array<double, 4> p{};
        if (rt::read_list(rt::checked(unit), p[0], p[1], p[2], p[3]) != rt::kOk)
            fatal_error("nurlec", "Read error, idx=%", {n});
        store(n, p);
    }
}

void nurlcd(int nu, int nv, int unit, int& record) {
    start(nu, nv);
    int total = nu * nv;
    for (int n = 1; n <= total; ++n) {
        float r[4] = {0, 0, 0, 0};
        // Advanced before the read: entering with 5, the first point comes from record 6.
        ++record;
        if (rt::read_raw(rt::checked(rt::rec(unit, record)), rt::array(r, 4)) != rt::kOk)
            fatal_error("nurlcd", "Read error, idx=%", {record});
        store(n, {r[0], r[1], r[2], r[3]});
    }
}

double nurcrd(int i, int j, int k) {
    if (k < 1 || k > 3) fatal_error("nurcrd", "Coordinate % of a control point", {k});
    return point(i, j)[static_cast<std::size_t>(k - 1)];
}

double nurval(int i, int j) { return point(i, j)[3]; }

void nurpnt(int i, int j, double& x, double& y, double& z, double& w) {
    std::array<double, 4> p = point(i, j);
    x = p[0];
    y = p[1];
    z = p[2];
    w = p[3];
}
