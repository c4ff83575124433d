// Point3: the three-float vector of the collision checker, used for the
// cutter's points and normals and for cutter positions.
//
// A zero length in either normalisation is a failed consistency check of the
// runtime ("Assertion failed: norm != 0.f, file point.cpp, line 36" for the
// in-place form, line 51 for the copy), which ends the program with status 3.
#pragma once

struct Point3 {
    float x = 0, y = 0, z = 0;

    Point3() = default;
    Point3(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}

    float length() const;
    // Divides by the length in place and returns the length.
    float normalize();
    // A normalised copy.
    Point3 normalized() const;
    static float distance(const Point3& a, const Point3& b);

    Point3 operator+(const Point3& o) const { return {x + o.x, y + o.y, z + o.z}; }
    Point3 operator-(const Point3& o) const { return {x - o.x, y - o.y, z - o.z}; }
    Point3 operator*(float k) const { return {x * k, y * k, z * k}; }
    Point3& operator+=(const Point3& o) {
        x += o.x;
        y += o.y;
        z += o.z;
        return *this;
    }
    // Scalar product, summed z first (the order the sweep's facing test uses).
    float dot(const Point3& o) const { return z * o.z + y * o.y + x * o.x; }
    Point3 cross(const Point3& o) const { return {y * o.z - z * o.y, z * o.x - x * o.z, x * o.y - y * o.x}; }
};
