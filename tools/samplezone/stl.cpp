// STL files: the binary form (an 80-byte header, a 32-bit triangle count,
// then per triangle 12 little-endian 32-bit reals, normal and three
// vertices, and a 2-byte attribute) and the ASCII form ("solid", then
// "facet normal ... outer loop vertex x y z (three times) endloop
// endfacet", "endsolid"). A file that starts with "solid" and holds
// "facet" text is read as ASCII, any other as binary.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>

#include "tools/samplezone/samplezone.h"

namespace samplezone {
namespace {

// Reads and writes triangle meshes as STL. read_stl loads the whole file into memory, picks the
// form, and either hands the text to read_ascii or decodes the binary records itself; write_stl
// builds the whole file in a string and writes it in one go. Stored normals are ignored on reading
// and worked out from the vertices on writing. le_float and put_le_float are each other's inverse,
// so the bytes do not depend on the machine's own order. An empty list from read_stl means
// failure, with the reason in error.
constexpr std::size_t kBinaryHeader = 80;
// 12 x 4 + 2 = 50 without padding, so the reals need not fall on 4-byte boundaries: the second
// record starts at 84 + 50 = 134.
constexpr std::size_t kBinaryTriangle = 50;  // 12 reals and the attribute

// Puts the bytes together by value and copies the bits with memcpy, which needs no alignment: 00
// 00 80 3f becomes 0x3f800000, which is 1.0.
float le_float(const unsigned char* p) {
    std::uint32_t u = static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
                      static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
    float f;
    std::memcpy(&f, &u, 4);
    return f;
}

void put_le_float(std::string& out, float f) {
    std::uint32_t u;
    std::memcpy(&u, &f, 4);
    // Lowest byte first, so 1.0 goes out as 00 00 80 3f.
    for (int k = 0; k < 4; ++k) out.push_back(static_cast<char>((u >> (8 * k)) & 0xff));
}

// Acts only on the words vertex and endloop and passes over the others, so facet normals are
// skipped and several solids in one file join into one list.
bool read_ascii(const std::string& text, std::vector<Triangle>& out, std::string& why) {
    std::istringstream in(text);
    std::string word;
    Triangle t;
    int k = 0;
    while (in >> word) {
        if (word == "vertex") {
            Vec3 v;
            if (!(in >> v.x >> v.y >> v.z)) {
                why = "a vertex without three numbers";
                return false;
            }
            // Tested before the store, since t.v has room for three.
            if (k == 3) {
                why = "a facet with more than three vertices";
                return false;
            }
            t.v[k++] = v;
        } else if (word == "endloop") {
            if (k != 3) {
                why = "a facet without three vertices";
                return false;
            }
            out.push_back(t);
            k = 0;
        }
    }
    return true;
}

}  // namespace

// error must be empty on entry, because the last check takes a set error as a reason already
// given.
std::vector<Triangle> read_stl(const std::string& path, std::string& error) {
    std::vector<Triangle> out;
    std::ifstream f(path, std::ios::binary);
    if (!f) {
        error = "cannot open STL file '" + path + "'";
        return out;
    }
    std::string data((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    bool ascii = data.compare(0, 5, "solid") == 0 && data.find("facet") != std::string::npos;
    if (ascii) {
        std::string why;
        if (!read_ascii(data, out, why)) {
            // load_part takes a non-empty list as success, so a half-read one must not be
            // returned.
            out.clear();
            error = "STL file '" + path + "': " + why;
        }
    } else {
        if (data.size() < kBinaryHeader + 4) {
            error = "STL file '" + path + "' is too short for a binary STL";
            return out;
        }
        const auto* p = reinterpret_cast<const unsigned char*>(data.data());
        std::uint32_t n = static_cast<std::uint32_t>(p[80]) | static_cast<std::uint32_t>(p[81]) << 8 |
                          static_cast<std::uint32_t>(p[82]) << 16 | static_cast<std::uint32_t>(p[83]) << 24;
        // Worked out in 64 bits, since a count of 100 million gives 5,000,000,084 bytes, more than
        // 32 bits hold; 12 triangles need 84 + 600 = 684. The test comes before reserve, so a
        // count larger than the file asks for no memory.
        std::uint64_t need = kBinaryHeader + 4 + static_cast<std::uint64_t>(n) * kBinaryTriangle;
        if (data.size() < need) {
            error = "STL file '" + path + "' holds fewer triangles than its count " + std::to_string(n);
            return out;
        }
        out.reserve(n);
        for (std::uint32_t k = 0; k < n; ++k) {
            // The final 12 skips the stored normal: for triangle 1 the record starts at 134 and
            // its vertices at 146.
            const unsigned char* q = p + kBinaryHeader + 4 + static_cast<std::size_t>(k) * kBinaryTriangle + 12;
            Triangle t;
            for (int v = 0; v < 3; ++v)
                t.v[v] = {le_float(q + 12 * v), le_float(q + 12 * v + 4), le_float(q + 12 * v + 8)};
            out.push_back(t);
        }
    }
    if (error.empty() && out.empty()) error = "STL file '" + path + "' holds no triangle";
    return out;
}

bool write_stl(const std::string& path, const std::vector<Triangle>& triangles, bool ascii, std::string& error) {
    std::string out;
    // The cross product of the two edges from vertex 0, so the order of the vertices decides to
    // which side the normal points.
    auto normal = [](const Triangle& t, float n[3]) {
        double ux = t.v[1].x - t.v[0].x, uy = t.v[1].y - t.v[0].y, uz = t.v[1].z - t.v[0].z;
        double vx = t.v[2].x - t.v[0].x, vy = t.v[2].y - t.v[0].y, vz = t.v[2].z - t.v[0].z;
        double nx = uy * vz - uz * vy, ny = uz * vx - ux * vz, nz = ux * vy - uy * vx;
        double len = std::sqrt(nx * nx + ny * ny + nz * nz);
        // A triangle without area has length 0; dividing by 1 leaves a zero normal instead of NaN.
        if (len <= 0) len = 1;
        n[0] = static_cast<float>(nx / len);
        n[1] = static_cast<float>(ny / len);
        n[2] = static_cast<float>(nz / len);
    };
    if (ascii) {
        std::ostringstream s;
        // Nine significant digits are enough to read back the same 32-bit real.
        s.precision(9);
        s << "solid samplezone\n";
        for (const Triangle& t : triangles) {
            float n[3];
            normal(t, n);
            s << "  facet normal " << n[0] << ' ' << n[1] << ' ' << n[2] << "\n    outer loop\n";
            for (const Vec3& v : t.v)
                s << "      vertex " << static_cast<float>(v.x) << ' ' << static_cast<float>(v.y) << ' '
                  << static_cast<float>(v.z) << '\n';
            s << "    endloop\n  endfacet\n";
        }
        s << "endsolid samplezone\n";
        out = s.str();
    } else {
        // The header must not begin with "solid", or read_stl could take the file for text. Spaces
        // fill its 80 bytes and the title takes the first 19.
        out.assign(kBinaryHeader, ' ');
        out.replace(0, 19, "samplezone mesh STL");
        std::uint32_t n = static_cast<std::uint32_t>(triangles.size());
        for (int k = 0; k < 4; ++k) out.push_back(static_cast<char>((n >> (8 * k)) & 0xff));
        for (const Triangle& t : triangles) {
            float nv[3];
            normal(t, nv);
            for (float c : nv) put_le_float(out, c);
            for (const Vec3& v : t.v) {
                put_le_float(out, static_cast<float>(v.x));
                put_le_float(out, static_cast<float>(v.y));
                put_le_float(out, static_cast<float>(v.z));
            }
            out.push_back('\0');
            out.push_back('\0');
        }
    }
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    // The flush is part of the test, since a full disk may show only when the buffer is written
    // out.
    if (!f || !f.write(out.data(), static_cast<std::streamsize>(out.size())) || !f.flush()) {
        error = "cannot write STL file '" + path + "'";
        return false;
    }
    return true;
}

}  // namespace samplezone
