// ClipWindow: an axis-parallel rectangle with Cohen-Sutherland clipping of
// segments, the height grid's block and tool windows.
//
// Besides the rectangle it keeps a copy widened by kClipSlack on every side;
// outcodes are taken against the widened copy (a point on the border counts
// as outside: left is x <= widened xmin, right x >= widened xmax, likewise
// below and above), while clipped ends are moved onto the exact rectangle.
#pragma once

constexpr float kClipSlack = 0.0001f;  // mm the outcode rectangle is widened by

class ClipWindow {
public:
    enum Outcode : unsigned { kInside = 0, kLeft = 1, kRight = 2, kBelow = 4, kAbove = 8 };

    ClipWindow() = default;
    ClipWindow(float x1, float y1, float x2, float y2) { set(x1, y1, x2, y2); }
    // Orders the corners and builds the widened copy.
    void set(float x1, float y1, float x2, float y2);

    unsigned outcode(float x, float y) const { return outcodeX(x) | outcodeY(y); }
    unsigned outcodeX(float x) const;
    unsigned outcodeY(float y) const;

    // Moves the end (x, y) with outcode `code` onto the window along the
    // segment towards (xo, yo), and updates its outcode.
    void clipEnd(float& x, float& y, unsigned& code, float xo, float yo) const;
    // Clips the segment in place; outside1/outside2 tell whether each end
    // lay outside at first. False when nothing of it lies inside.
    bool clipSegment(float& x1, float& y1, bool& outside1, float& x2, float& y2, bool& outside2) const;
    // The same, with z interpolated along x (or y when x hardly changes);
    // a plunge (x and y both fixed) keeps its given ends.
    bool clipSegment3D(float& x1, float& y1, float& z1, bool& outside1, float& x2, float& y2, float& z2,
                       bool& outside2) const;

    // Strictly inside the widened rectangle.
    bool contains(float x, float y) const { return x > wxmin && x < wxmax && y > wymin && y < wymax; }

    float xmin = 0, xmax = 0, ymin = 0, ymax = 0;
    float wxmin = 0, wxmax = 0, wymin = 0, wymax = 0;
};
