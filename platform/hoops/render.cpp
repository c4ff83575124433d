#include "platform/hoops/render.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/hoops/font.h"

namespace hoops {
namespace {

// Lighting model (per vertex, then interpolated across each triangle):
//   colour = diffuse * (kAmbient + kDiffuseWeight * max(0, N.L) * light)
//          + specular * light * max(0, N.H)^kGloss
// with L the direction towards the light, V towards the viewer and
// H = (L + V) / |L + V| the half-way vector (Blinn).
constexpr double kAmbient = 0.2;
constexpr double kDiffuseWeight = 0.8;
constexpr double kGloss = 20.0;
// Light direction in view terms: from behind the viewer, up and to the right.
constexpr double kLightRight = 0.4;
constexpr double kLightUp = 0.6;
// Below this length a vector counts as zero (normals, camera directions).
constexpr double kTinyLength = 1e-12;
// Edges and markers sit on faces: they win depth ties up to this much.
constexpr double kLineDepthBias = 1e-3;
// Barycentric weights stepped along a row gather rounding error; pixels on
// a shared edge are kept by both triangles (the z-buffer settles the tie)
// rather than by neither.
constexpr double kWeightSlack = 1e-9;
// Text scale: one font pixel per this many image rows, at least one.
constexpr int kRowsPerTextPixel = 300;

Vec3 operator+(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vec3 operator-(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec3 operator*(Vec3 a, double s) { return {a.x * s, a.y * s, a.z * s}; }
double dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vec3 cross(Vec3 a, Vec3 b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
double length(Vec3 a) { return std::sqrt(dot(a, a)); }
// Unit vector along a, or `fallback` when a is (nearly) zero.
Vec3 unit_or(Vec3 a, Vec3 fallback)
{
    double len = length(a);
    return len > kTinyLength ? a * (1.0 / len) : fallback;
}
bool finite(Vec3 a) { return std::isfinite(a.x) && std::isfinite(a.y) && std::isfinite(a.z); }

std::uint8_t to_byte(double c)
{
    // Rounded to nearest; the clamp also maps NaN to 0.
    return static_cast<std::uint8_t>(c > 0 ? std::min(c, 1.0) * 255.0 + 0.5 : 0.0);
}

struct Color {
    double r = 0, g = 0, b = 0;
};
Color operator+(Color a, Color b) { return {a.r + b.r, a.g + b.g, a.b + b.b}; }
Color operator*(Color a, double s) { return {a.r * s, a.g * s, a.b * s}; }
Color modulate(Rgb a, Rgb b) { return {double(a.r) * b.r, double(a.g) * b.g, double(a.b) * b.b}; }
Color from_rgb(Rgb a) { return {a.r, a.g, a.b}; }

class Canvas {
public:
    Canvas(int width, int height, Rgb background)
        : width_(width), height_(height),
          depth_(std::size_t(width) * height, std::numeric_limits<double>::infinity())
    {
        image_.width = width;
        image_.height = height;
        image_.rgb.resize(std::size_t(width) * height * 3);
        const std::uint8_t fill[3] = {to_byte(background.r), to_byte(background.g), to_byte(background.b)};
        for (std::size_t i = 0; i < image_.rgb.size(); i += 3) std::copy(fill, fill + 3, &image_.rgb[i]);
    }

    int width() const { return width_; }
    int height() const { return height_; }

    void put(int x, int y, Color c)
    {
        std::size_t i = (std::size_t(y) * width_ + x) * 3;
        image_.rgb[i] = to_byte(c.r);
        image_.rgb[i + 1] = to_byte(c.g);
        image_.rgb[i + 2] = to_byte(c.b);
    }

    // Writes the pixel when `depth` is nearer than what is there (by more
    // than -bias), and keeps the nearer depth.
    void put_tested(int x, int y, double depth, double bias, Color c)
    {
        if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
        double& stored = depth_[std::size_t(y) * width_ + x];
        if (!(depth - bias < stored)) return;
        stored = std::min(stored, depth);
        put(x, y, c);
    }

    Image take() { return std::move(image_); }

private:
    int width_, height_;
    std::vector<double> depth_;
    Image image_;
};

struct Vertex {
    ScreenPoint at;
    Color color;
};

// Edge function: twice the signed area of (a, b, p).
double edge(const ScreenPoint& a, const ScreenPoint& b, double px, double py)
{
    return (b.x - a.x) * (py - a.y) - (b.y - a.y) * (px - a.x);
}

// Fills the pixels whose centres lie inside the triangle, interpolating
// depth and colour with barycentric weights (exact for a parallel view).
void fill_triangle(Canvas& canvas, const Vertex& v0, const Vertex& v1, const Vertex& v2)
{
    double area = edge(v0.at, v1.at, v2.at.x, v2.at.y);
    if (std::fabs(area) < kTinyLength) return;  // seen edge-on: covers no pixel
    double min_x = std::min({v0.at.x, v1.at.x, v2.at.x});
    double max_x = std::max({v0.at.x, v1.at.x, v2.at.x});
    double min_y = std::min({v0.at.y, v1.at.y, v2.at.y});
    double max_y = std::max({v0.at.y, v1.at.y, v2.at.y});
    // Clamped as reals first: far-away points must not overflow an int.
    auto clamp_to = [](double v, int hi) { return int(std::clamp(v, 0.0, double(hi))); };
    int x0 = clamp_to(std::floor(min_x), canvas.width() - 1);
    int x1 = clamp_to(std::ceil(max_x), canvas.width() - 1);
    int y0 = clamp_to(std::floor(min_y), canvas.height() - 1);
    int y1 = clamp_to(std::ceil(max_y), canvas.height() - 1);
    if (min_x > canvas.width() || max_x < 0 || min_y > canvas.height() || max_y < 0) return;
    // The weights are affine in the pixel position: evaluated at the first
    // pixel centre of a row, then stepped by their x derivative.
    const double inv_area = 1.0 / area;
    const double d0 = -(v2.at.y - v1.at.y) * inv_area;
    const double d1 = -(v0.at.y - v2.at.y) * inv_area;
    const double d2 = -(v1.at.y - v0.at.y) * inv_area;
    for (int y = y0; y <= y1; ++y) {
        const double py = y + 0.5, px = x0 + 0.5;
        double w0 = edge(v1.at, v2.at, px, py) * inv_area;
        double w1 = edge(v2.at, v0.at, px, py) * inv_area;
        double w2 = edge(v0.at, v1.at, px, py) * inv_area;
        for (int x = x0; x <= x1; ++x, w0 += d0, w1 += d1, w2 += d2) {
            if (w0 < -kWeightSlack || w1 < -kWeightSlack || w2 < -kWeightSlack) continue;
            double depth = w0 * v0.at.depth + w1 * v1.at.depth + w2 * v2.at.depth;
            Color c = v0.color * w0 + v1.color * w1 + v2.color * w2;
            canvas.put_tested(x, y, depth, 0.0, c);
        }
    }
}

// Cuts the segment a-b to the canvas grown by one pixel (Liang-Barsky);
// false when nothing of it is left.
bool clip_to_canvas(const Canvas& canvas, ScreenPoint& a, ScreenPoint& b)
{
    double t0 = 0, t1 = 1;
    const double dx = b.x - a.x, dy = b.y - a.y;
    auto cut = [&](double p, double q) {
        if (p == 0) return q >= 0;  // parallel to this border: inside or not
        double t = q / p;
        if (p < 0) t0 = std::max(t0, t);
        else t1 = std::min(t1, t);
        return t0 <= t1;
    };
    if (!(cut(-dx, a.x + 1) && cut(dx, canvas.width() + 1 - a.x) && cut(-dy, a.y + 1) &&
          cut(dy, canvas.height() + 1 - a.y)))
        return false;
    ScreenPoint start = a;
    auto at = [&](double t) {
        return ScreenPoint{start.x + t * dx, start.y + t * dy, start.depth + t * (b.depth - start.depth)};
    };
    ScreenPoint end = at(t1);
    a = at(t0);
    b = end;
    return true;
}

void draw_line(Canvas& canvas, ScreenPoint a, ScreenPoint b, Color c)
{
    if (!clip_to_canvas(canvas, a, b)) return;
    double dx = b.x - a.x, dy = b.y - a.y;
    int steps = int(std::ceil(std::max(std::fabs(dx), std::fabs(dy))));
    for (int i = 0; i <= steps; ++i) {
        double t = steps == 0 ? 0.0 : double(i) / steps;
        canvas.put_tested(int(std::floor(a.x + t * dx)), int(std::floor(a.y + t * dy)),
                          a.depth + t * (b.depth - a.depth), kLineDepthBias, c);
    }
}

struct Lighting {
    Vec3 to_light, half_way;
    Rgb light;
    Rgb diffuse, specular;

    Color shade(Vec3 normal) const
    {
        double ndl = std::max(0.0, dot(normal, to_light));
        double ndh = std::max(0.0, dot(normal, half_way));
        Color lit = modulate(diffuse, light) * (kDiffuseWeight * ndl);
        Color ambient = from_rgb(diffuse) * kAmbient;
        Color highlight = modulate(specular, light) * std::pow(ndh, kGloss);
        return ambient + lit + highlight;
    }
};

void draw_mesh_faces(Canvas& canvas, const View& view, const Lighting& lighting, const Mesh& mesh)
{
    const int rows = mesh.rows, cols = mesh.columns;
    auto point = [&](int i, int j) {
        const float* p = &mesh.points[(std::size_t(i) * cols + j) * 3];
        return Vec3{p[0], p[1], p[2]};
    };
    auto valid = [&](int i, int j) { return finite(point(i, j)); };

    // Vertex normals: sums of the area-weighted normals of the triangles
    // around each vertex, all taken with the same winding.
    std::vector<Vec3> normals(std::size_t(rows) * cols);
    auto each_triangle = [&](auto&& visit) {
        for (int i = 0; i + 1 < rows; ++i)
            for (int j = 0; j + 1 < cols; ++j) {
                visit(i, j, i, j + 1, i + 1, j + 1);
                visit(i, j, i + 1, j + 1, i + 1, j);
            }
    };
    each_triangle([&](int ai, int aj, int bi, int bj, int ci, int cj) {
        if (!valid(ai, aj) || !valid(bi, bj) || !valid(ci, cj)) return;
        Vec3 a = point(ai, aj);
        Vec3 n = cross(point(bi, bj) - a, point(ci, cj) - a);
        for (auto [i, j] : {std::pair{ai, aj}, {bi, bj}, {ci, cj}}) {
            Vec3& sum = normals[std::size_t(i) * cols + j];
            sum = sum + n;
        }
    });

    // Both sides are lit: a triangle turned away from the viewer is shaded
    // with the reversed normals.
    const Vec3 to_viewer = view.forward() * -1.0;
    std::vector<Vertex> front(normals.size()), back(normals.size());
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j < cols; ++j) {
            std::size_t k = std::size_t(i) * cols + j;
            if (!valid(i, j)) continue;
            Vec3 n = unit_or(normals[k], to_viewer);
            ScreenPoint at = view.project(point(i, j));
            front[k] = {at, lighting.shade(n)};
            back[k] = {at, lighting.shade(n * -1.0)};
        }

    each_triangle([&](int ai, int aj, int bi, int bj, int ci, int cj) {
        if (!valid(ai, aj) || !valid(bi, bj) || !valid(ci, cj)) return;
        Vec3 a = point(ai, aj);
        Vec3 n = cross(point(bi, bj) - a, point(ci, cj) - a);
        const std::vector<Vertex>& side = dot(n, to_viewer) >= 0 ? front : back;
        fill_triangle(canvas, side[std::size_t(ai) * cols + aj], side[std::size_t(bi) * cols + bj],
                      side[std::size_t(ci) * cols + cj]);
    });
}

void draw_mesh_lines(Canvas& canvas, const View& view, const Attributes& attr, const Mesh& mesh)
{
    const int rows = mesh.rows, cols = mesh.columns;
    auto at = [&](int i, int j, ScreenPoint& out) {
        const float* p = &mesh.points[(std::size_t(i) * cols + j) * 3];
        Vec3 v{p[0], p[1], p[2]};
        if (!finite(v)) return false;
        out = view.project(v);
        return true;
    };
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j < cols; ++j) {
            ScreenPoint a, b;
            if (!at(i, j, a)) continue;
            if (attr.edges_visible) {
                if (j + 1 < cols && at(i, j + 1, b)) draw_line(canvas, a, b, from_rgb(attr.edge_color));
                if (i + 1 < rows && at(i + 1, j, b)) draw_line(canvas, a, b, from_rgb(attr.edge_color));
            }
            if (attr.markers_visible) {
                if (!(a.x > -2 && a.y > -2 && a.x < canvas.width() + 2 && a.y < canvas.height() + 2))
                    continue;
                int cx = int(std::floor(a.x)), cy = int(std::floor(a.y));
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx)
                        canvas.put_tested(cx + dx, cy + dy, a.depth, kLineDepthBias,
                                          from_rgb(attr.marker_color));
            }
        }
}

// Texts are centred on their point and drawn over everything else.
void draw_text(Canvas& canvas, const View& view, const TextItem& item, Rgb color)
{
    if (!finite(item.at) || item.text.empty()) return;
    const int scale = std::max(1, canvas.height() / kRowsPerTextPixel);
    const long width = (long(item.text.size()) * kGlyphAdvance - 1) * scale;
    ScreenPoint centre = view.project(item.at);
    if (!(std::fabs(centre.x) < 1e9 && std::fabs(centre.y) < 1e9)) return;
    long left = std::lround(centre.x - width / 2.0);
    long top = std::lround(centre.y - kGlyphHeight * scale / 2.0);
    for (std::size_t k = 0; k < item.text.size(); ++k) {
        const auto& columns = glyph(item.text[k]);
        for (int col = 0; col < kGlyphWidth; ++col)
            for (int row = 0; row < kGlyphHeight; ++row) {
                if (!(columns[col] >> row & 1)) continue;
                long x = left + (long(k) * kGlyphAdvance + col) * scale;
                long y = top + long(row) * scale;
                for (int sy = 0; sy < scale; ++sy)
                    for (int sx = 0; sx < scale; ++sx) {
                        long px = x + sx, py = y + sy;
                        if (px >= 0 && py >= 0 && px < canvas.width() && py < canvas.height())
                            canvas.put(int(px), int(py), from_rgb(color));
                    }
            }
    }
}

bool drawable(const Mesh& mesh)
{
    return mesh.rows > 0 && mesh.columns > 0 &&
           mesh.points.size() == std::size_t(mesh.rows) * mesh.columns * 3;
}

}  // namespace

PixelBox subscreen_pixels(const Subscreen& s, int screen_width, int screen_height)
{
    auto column = [&](double sx) { return int(std::lround((sx + 1.0) / 2.0 * screen_width)); };
    auto row = [&](double sy) { return int(std::lround((1.0 - sy) / 2.0 * screen_height)); };
    PixelBox box;
    box.x = column(s.left);
    box.y = row(s.top);
    box.width = std::max(1, column(s.right) - box.x);
    box.height = std::max(1, row(s.bottom) - box.y);
    return box;
}

// The camera looks from its position at its target. In the left-handed
// world, right = up x forward and the true up = forward x right; when the
// up vector runs along the viewing direction another axis stands in for it.
View::View(const Attributes& a, int width, int height)
    : position_(a.camera_position), target_(a.camera_target)
{
    forward_ = unit_or(target_ - position_, Vec3{0, 0, 1});
    Vec3 up = unit_or(a.camera_up, Vec3{0, 1, 0});
    Vec3 right = cross(up, forward_);
    if (length(right) < 1e-9) {
        up = std::fabs(forward_.y) < 0.9 ? Vec3{0, 1, 0} : Vec3{0, 0, 1};
        right = cross(up, forward_);
    }
    right_ = unit_or(right, Vec3{1, 0, 0});
    up_ = cross(forward_, right_);
    // The field fits into the image with square pixels; the fields are
    // positive by construction of the attributes.
    scale_ = std::min(width / a.field_width, height / a.field_height);
    centre_x_ = width / 2.0;
    centre_y_ = height / 2.0;
}

ScreenPoint View::project(const Vec3& p) const
{
    Vec3 d = p - target_;
    return {centre_x_ + dot(d, right_) * scale_, centre_y_ - dot(d, up_) * scale_,
            dot(p - position_, forward_)};
}

Image render(const Segment& segment, int width, int height)
{
    const Attributes& attr = segment.attributes;
    Canvas canvas(std::max(1, width), std::max(1, height), attr.window_color);
    View view(attr, canvas.width(), canvas.height());

    Lighting lighting;
    Vec3 to_viewer = view.forward() * -1.0;
    lighting.to_light = unit_or(to_viewer + view.right() * kLightRight + view.up() * kLightUp, to_viewer);
    lighting.half_way = unit_or(lighting.to_light + to_viewer, to_viewer);
    lighting.light = attr.light_color;
    lighting.diffuse = attr.face_diffuse;
    lighting.specular = attr.face_specular;

    for (const Mesh& mesh : segment.meshes) {
        if (!drawable(mesh)) continue;
        if (attr.faces_visible) draw_mesh_faces(canvas, view, lighting, mesh);
    }
    for (const Mesh& mesh : segment.meshes) {
        if (!drawable(mesh)) continue;
        if (attr.edges_visible || attr.markers_visible) draw_mesh_lines(canvas, view, attr, mesh);
    }
    if (attr.text_visible)
        for (const TextItem& item : segment.texts) draw_text(canvas, view, item, attr.text_color);
    return canvas.take();
}

}  // namespace hoops
