// glyphs: writes the outlines of the glyphs of a text, read from a font
// with FreeType, as a kmr curve file. Each quadratic outline segment becomes
// a Bézier entity of 3 control points (type 6), each cubic one a Bézier
// entity of 4, and each run of straight segments one 3D polyline (type 22).
// Coordinates are in millimetres: the em square is --height high, z = 0.
//
//   glyphs --font FILE --text TEXT --out FILE [--height MM] [--x X] [--y Y]
//
// Exit status 0, or 1 with a message on standard error.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

namespace {

constexpr double kDefaultHeight = 100.0; // mm of the em square

struct Writer {
    std::ofstream out;
    double scale = 1.0;                  // mm per font unit
    double x0 = 0.0, y0 = 0.0;           // pen position, mm
    std::vector<std::pair<double, double>> polyline;
    double cx = 0.0, cy = 0.0;           // current point, font units
    int entities = 0;

    std::pair<double, double> mm(double x, double y) const { return {x0 + x * scale, y0 + y * scale}; }
    void point(std::pair<double, double> p) {
        char b[96];
        std::snprintf(b, sizeof b, "%.6f %.6f 0\n", p.first, p.second);
        out << b;
    }
    void flush_polyline() {
        if (polyline.size() >= 2) {
            out << polyline.size() << " 1 22 0.0\n";
            for (auto& p : polyline) point(p);
            ++entities;
        }
        polyline.clear();
    }
    void bezier(const std::vector<std::pair<double, double>>& ctl) {
        flush_polyline();
        out << ctl.size() << " 1 6 0.0\n";
        for (auto& p : ctl) point(p);
        ++entities;
    }
};

Writer* of(void* user) { return static_cast<Writer*>(user); }

int move_to(const FT_Vector* to, void* user) {
    Writer* w = of(user);
    w->flush_polyline();
    w->cx = static_cast<double>(to->x);
    w->cy = static_cast<double>(to->y);
    return 0;
}

int line_to(const FT_Vector* to, void* user) {
    Writer* w = of(user);
    double x = static_cast<double>(to->x), y = static_cast<double>(to->y);
    if (x == w->cx && y == w->cy) return 0;       // a segment of no length
    if (w->polyline.empty()) w->polyline.push_back(w->mm(w->cx, w->cy));
    w->polyline.push_back(w->mm(x, y));
    w->cx = x;
    w->cy = y;
    return 0;
}

int conic_to(const FT_Vector* c, const FT_Vector* to, void* user) {
    Writer* w = of(user);
    w->bezier({w->mm(w->cx, w->cy), w->mm(static_cast<double>(c->x), static_cast<double>(c->y)),
               w->mm(static_cast<double>(to->x), static_cast<double>(to->y))});
    w->cx = static_cast<double>(to->x);
    w->cy = static_cast<double>(to->y);
    return 0;
}

int cubic_to(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user) {
    Writer* w = of(user);
    w->bezier({w->mm(w->cx, w->cy), w->mm(static_cast<double>(c1->x), static_cast<double>(c1->y)),
               w->mm(static_cast<double>(c2->x), static_cast<double>(c2->y)),
               w->mm(static_cast<double>(to->x), static_cast<double>(to->y))});
    w->cx = static_cast<double>(to->x);
    w->cy = static_cast<double>(to->y);
    return 0;
}

int usage(const char* why) {
    std::cerr << "glyphs: " << why << "\nusage: glyphs --font FILE --text TEXT --out FILE [--height MM] [--x X] [--y Y]\n";
    return 1;
}

// The code points of a UTF-8 text (a malformed byte stands for itself).
std::vector<unsigned long> code_points(const std::string& s) {
    std::vector<unsigned long> out;
    for (std::size_t i = 0; i < s.size();) {
        auto c = static_cast<unsigned char>(s[i]);
        int extra = c >= 0xf0 ? 3 : c >= 0xe0 ? 2 : c >= 0xc0 ? 1 : 0;
        unsigned long cp = extra == 0 ? c : c & (0x3f >> extra);
        std::size_t j = i + 1;
        for (int k = 0; k < extra && j < s.size(); ++k, ++j)
            cp = (cp << 6) | (static_cast<unsigned char>(s[j]) & 0x3f);
        out.push_back(cp);
        i = j;
    }
    return out;
}

} // namespace

int main(int argc, char** argv) {
    std::string font, text, out;
    double height = kDefaultHeight, x = 0.0, y = 0.0;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (i + 1 >= argc) return usage(("missing value after " + a).c_str());
        std::string v = argv[++i];
        if (a == "--font") font = v;
        else if (a == "--text") text = v;
        else if (a == "--out") out = v;
        else if (a == "--height") height = std::atof(v.c_str());
        else if (a == "--x") x = std::atof(v.c_str());
        else if (a == "--y") y = std::atof(v.c_str());
        else return usage(("unknown option " + a).c_str());
    }
    if (font.empty() || text.empty() || out.empty()) return usage("--font, --text and --out are needed");
    if (!(height > 0.0)) return usage("--height must be positive");

    FT_Library lib = nullptr;
    FT_Face face = nullptr;
    if (FT_Init_FreeType(&lib) != 0) return usage("FreeType cannot start");
    if (FT_New_Face(lib, font.c_str(), 0, &face) != 0) {
        std::cerr << "glyphs: cannot read the font " << font << "\n";
        FT_Done_FreeType(lib);
        return 1;
    }
    Writer w;
    w.out.open(out, std::ios::binary | std::ios::trunc);
    if (!w.out) {
        std::cerr << "glyphs: cannot create " << out << "\n";
        FT_Done_Face(face);
        FT_Done_FreeType(lib);
        return 1;
    }
    w.scale = height / static_cast<double>(face->units_per_EM);
    w.x0 = x;
    w.y0 = y;
    FT_Outline_Funcs funcs{move_to, line_to, conic_to, cubic_to, 0, 0};
    int status = 0;
    for (unsigned long cp : code_points(text)) {
        if (FT_Load_Char(face, cp, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING) != 0 ||
            face->glyph->format != FT_GLYPH_FORMAT_OUTLINE) {
            std::cerr << "glyphs: no outline for the character " << cp << "\n";
            status = 1;
            break;
        }
        if (FT_Outline_Decompose(&face->glyph->outline, &funcs, &w) != 0) {
            std::cerr << "glyphs: the outline of the character " << cp << " cannot be read\n";
            status = 1;
            break;
        }
        w.flush_polyline();
        w.x0 += static_cast<double>(face->glyph->advance.x) * w.scale;
    }
    w.out.close();
    if (!w.out) {
        std::cerr << "glyphs: writing " << out << " failed\n";
        status = 1;
    }
    FT_Done_Face(face);
    FT_Done_FreeType(lib);
    if (status != 0) std::remove(out.c_str());
    return status;
}
