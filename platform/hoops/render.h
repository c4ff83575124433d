// Software renderer: draws a segment into an RGB image with a z-buffer and
// Gouraud lighting.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/hoops/scene.h"

namespace hoops {

struct Image {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;  // rows top to bottom, 3 bytes a pixel
};

// Pixel rectangle of a subscreen on a screen of the given size.
struct PixelBox {
    int x = 0, y = 0;  // top left corner
    int width = 0, height = 0;
};
PixelBox subscreen_pixels(const Subscreen& subscreen, int screen_width, int screen_height);

// Where a point of the world lands in an image of the given size: pixel
// coordinates (x right, y down; pixel centres at +0.5) and the depth along
// the viewing direction.
struct ScreenPoint {
    double x = 0, y = 0, depth = 0;
};
class View {
public:
    View(const Attributes& attributes, int width, int height);
    ScreenPoint project(const Vec3& p) const;
    Vec3 forward() const { return forward_; }
    Vec3 right() const { return right_; }
    Vec3 up() const { return up_; }

private:
    Vec3 position_, target_, forward_, right_, up_;
    double scale_ = 1, centre_x_ = 0, centre_y_ = 0;
};

// Faces (z-buffered, Gouraud-lit by one distant white-by-default light over
// the viewer's right shoulder, both sides lit), then edges and markers
// (z-buffered), then texts on top, each in the segment's colours and as far
// as its visibility allows.
Image render(const Segment& segment, int width, int height);

}  // namespace hoops
