#include "collision/wclip.h"

#include <cmath>
#include <utility>

namespace {
// Ends closer than this in x (then y) give no direction to interpolate z in.
constexpr float kFlatDelta = 0.0001f;
} // namespace

void ClipWindow::set(float x1, float y1, float x2, float y2) {
    if (x2 < x1) std::swap(x1, x2);
    if (y2 < y1) std::swap(y1, y2);
    xmin = x1;
    xmax = x2;
    ymin = y1;
    ymax = y2;
    wxmin = xmin - kClipSlack;
    wxmax = xmax + kClipSlack;
    wymin = ymin - kClipSlack;
    wymax = ymax + kClipSlack;
}

unsigned ClipWindow::outcodeX(float x) const {
    unsigned c = kInside;
    if (x <= wxmin) c |= kLeft;
    if (x >= wxmax) c |= kRight;
    return c;
}

unsigned ClipWindow::outcodeY(float y) const {
    unsigned c = kInside;
    if (y <= wymin) c |= kBelow;
    if (y >= wymax) c |= kAbove;
    return c;
}

// An end outside in x moves along the segment onto the vertical border; the
// other end lies on the far side of that border (else the two outcodes would
// share the flag and the segment would have been rejected), so x other - x
// is not 0. Likewise in y.
void ClipWindow::clipEnd(float& x, float& y, unsigned& code, float xo, float yo) const {
    if (code & (kLeft | kRight)) {
        float xn = (code & kLeft) ? xmin : xmax;
        y = y + (xn - x) / (xo - x) * (yo - y);
        x = xn;
        code = outcodeY(y);
    } else {
        float yn = (code & kBelow) ? ymin : ymax;
        x = x + (yn - y) / (yo - y) * (xo - x);
        y = yn;
        code = outcodeX(x);
    }
}

bool ClipWindow::clipSegment(float& x1, float& y1, bool& outside1, float& x2, float& y2, bool& outside2) const {
    unsigned c1 = outcode(x1, y1), c2 = outcode(x2, y2);
    outside1 = c1 != kInside;
    outside2 = c2 != kInside;
    while (c1 != kInside || c2 != kInside) {
        if (c1 & c2) return false;
        if (c1 != kInside)
            clipEnd(x1, y1, c1, x2, y2);
        else
            clipEnd(x2, y2, c2, x1, y1);
    }
    return true;
}

bool ClipWindow::clipSegment3D(float& x1, float& y1, float& z1, bool& outside1, float& x2, float& y2, float& z2,
                               bool& outside2) const {
    const float gx1 = x1, gy1 = y1, gz1 = z1, gx2 = x2, gy2 = y2, gz2 = z2;
    if (!clipSegment(x1, y1, outside1, x2, y2, outside2)) return false;
    if (std::fabs(gx2 - gx1) > kFlatDelta) {
        float k = (gz2 - gz1) / (gx2 - gx1);
        z1 = gz1 + k * (x1 - gx1);
        z2 = gz1 + k * (x2 - gx1);
    } else if (std::fabs(gy2 - gy1) > kFlatDelta) {
        float k = (gz2 - gz1) / (gy2 - gy1);
        z1 = gz1 + k * (y1 - gy1);
        z2 = gz1 + k * (y2 - gy1);
    } else {
        x1 = gx1;
        y1 = gy1;
        z1 = gz1;
        x2 = gx2;
        y2 = gy2;
        z2 = gz2;
    }
    return true;
}
