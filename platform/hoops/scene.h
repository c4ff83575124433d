// What the calls of the library build: segments with their attributes and
// geometry. The world is left-handed: the default camera looks along +z from
// z = -5, with x to the right and y up.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace hoops {

struct Rgb {
    float r = 0, g = 0, b = 0;
};

struct Vec3 {
    double x = 0, y = 0, z = 0;
};

// Part of the screen that a picture takes, in screen coordinates from -1
// (left, bottom) to +1 (right, top).
struct Subscreen {
    double left = -1, right = 1, bottom = -1, top = 1;
};

struct Attributes {
    Rgb face_diffuse{1, 1, 1};
    Rgb face_specular{0, 0, 0};
    Rgb edge_color{1, 1, 1};
    Rgb marker_color{1, 1, 1};
    Rgb text_color{1, 1, 1};
    Rgb light_color{1, 1, 1};
    Rgb window_color{0, 0, 0};

    bool faces_visible = true;
    bool edges_visible = true;
    bool markers_visible = true;
    bool text_visible = true;

    // Parallel (orthographic) camera: the field is the width and height of
    // the view around the target, in world units.
    Vec3 camera_position{0, 0, -5};
    Vec3 camera_target{0, 0, 0};
    Vec3 camera_up{0, 1, 0};
    double field_width = 2.5;
    double field_height = 2.5;

    Subscreen subscreen;
    long debug = 0;
};

struct TextItem {
    Vec3 at;
    std::string text;
};

// rows x columns points, row by row, each x, y, z.
struct Mesh {
    int rows = 0;
    int columns = 0;
    std::vector<float> points;
};

struct Segment {
    std::string path;
    Attributes attributes;
    std::vector<TextItem> texts;
    std::vector<Mesh> meshes;
    bool keyboard_enabled = false;
};

}  // namespace hoops
