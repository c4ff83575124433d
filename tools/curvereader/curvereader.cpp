// Reading qmt.bin and the summary of its passes.
#include "tools/curvereader/curvereader.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "contour/bezier_fit.h"
#include "stores/curvefile.h"

namespace curvereader {

namespace {

// One decoded record: the tag and its two values. What a and b mean depends on the tag, and the
// grammar pass in read_curve_file gives them that meaning.
struct Record {
    char tag = 0;
    float a = 0, b = 0;
};

// Names a record for messages, counting from 1: index 0 with tag 'n' gives "record 1 ('n')".
std::string where(std::size_t k, const Record& r) {
    std::ostringstream s;
    s << "record " << k + 1 << " ('" << r.tag << "')";
    return s.str();
}

} // namespace

// Works in two passes: first all records are decoded into a list, then a small state machine
// checks their order and builds the tree. When the second pass fails, file keeps the regions built
// so far, so callers must not use it after false.
bool read_curve_file(const std::string& path, CurveFile& file, std::string& error) {
    file.regions.clear();
    {
        // The probe gives a missing or too short file its own message. Its scope closes it before
        // the file is opened again for decoding.
        std::ifstream probe(path, std::ios::binary);
        if (!probe) {
            error = "cannot read " + path;
            return false;
        }
        char word[4];
        if (!probe.read(word, 4)) {
            error = path + ": no byte-order word";
            return false;
        }
    }
    const auto size = std::filesystem::file_size(path);
    std::FILE* stream = nurbsbin_fopen(path.c_str(), "r+b");
    std::vector<Record> records;
    Record r;
    // at moves on only after a complete record, so when decoding stops it still marks where the
    // unreadable record begins.
    long at = std::ftell(stream);
    while (nurbsbin_decode(stream, r.tag, r.a, r.b)) {
        records.push_back(r);
        at = std::ftell(stream);
    }
    std::fclose(stream);
    // The decode loop ends the same way at the end of the file and at a bad record; bytes left
    // after the last good record tell the two apart.
    if (static_cast<std::uintmax_t>(at) < size) {
        error = path + ": unknown tag or a record cut short at byte " + std::to_string(at) + " (after " +
                std::to_string(records.size()) + " records)";
        return false;
    }

    // The open region, curve and segment, null when none is open. They point into vectors, and
    // stay valid because a vector is only appended to while no pointer into it is held.
    Region* region = nullptr;
    Curve* curve = nullptr;
    Segment* segment = nullptr;
    bool expect_b = false, expect_d = false;
    for (std::size_t k = 0; k < records.size(); ++k) {
        const Record& rec = records[k];
        auto fail = [&](const std::string& what) {
            error = where(k, rec) + ": " + what;
            return false;
        };
        if (expect_b && rec.tag != 'b') return fail("'b' expected after 'n'");
        if (expect_d && rec.tag != 'd') return fail("'d' expected after 'c' or 'r'");
        // An open segment accepts nothing but 'p': order 4 with three points followed by 'f' fails
        // here.
        if (segment && static_cast<int>(segment->points.size()) < segment->order && rec.tag != 'p')
            return fail("segment short of control points");
        switch (rec.tag) {
        case 'n':
            if (region) return fail("region opened inside a region");
            file.regions.push_back({});
            region = &file.regions.back();
            region->z = rec.a;
            region->mode_value = static_cast<int>(rec.b);
            expect_b = true;
            break;
        case 'b':
            if (!region || !expect_b) return fail("'b' outside a region header");
            region->start = {rec.a, rec.b};
            expect_b = false;
            break;
        case 'c':
        case 'r':
            if (!region) return fail("curve outside a region");
            if (curve) return fail("curve opened inside a curve");
            region->curves.push_back({});
            curve = &region->curves.back();
            curve->rest = rec.tag == 'r';
            curve->kind = static_cast<int>(rec.a);
            curve->sub = static_cast<int>(rec.b);
            expect_d = true;
            break;
        case 'd':
            if (!curve || !expect_d) return fail("'d' outside a curve header");
            curve->d = static_cast<int>(rec.a);
            expect_d = false;
            break;
        case 'm':
            if (!curve) return fail("segment outside a curve");
            // Compared before the cast to int, so a value such as 2.5 is refused instead of being
            // cut to 2.
            if (rec.a != 2 && rec.a != 4) return fail("segment order not 2 or 4");
            curve->segments.push_back({});
            segment = &curve->segments.back();
            segment->order = static_cast<int>(rec.a);
            break;
        case 'p':
            if (!segment || static_cast<int>(segment->points.size()) >= segment->order)
                return fail("control point outside a segment");
            segment->points.push_back({rec.a, rec.b});
            break;
        case 'f':
            if (!curve) return fail("'f' outside a curve");
            curve->tol = rec.a;
            curve = nullptr;
            segment = nullptr;
            break;
        case 'e':
            if (!region) return fail("'e' outside a region");
            if (curve) return fail("region closed inside a curve");
            region->end_mode = static_cast<int>(rec.b);
            region = nullptr;
            break;
        default:
            return fail("unknown tag");
        }
        // A full segment closes itself, as no record marks its end. A third 'p' after an order 2
        // segment therefore fails as outside a segment.
        if (segment && static_cast<int>(segment->points.size()) == segment->order) segment = nullptr;
    }
    if (region) {
        error = path + ": the last region is not closed";
        return false;
    }
    return true;
}

// Segments are appended one after another without merging joints: straight segments A-B and B-C
// give A, B, B, C. A cubic must have its four points, which read_curve_file ensures.
std::vector<XY> curve_polyline(const Curve& curve, float tol) {
    std::vector<XY> out;
    std::vector<float> xo, yo, zo;
    for (const Segment& s : curve.segments) {
        if (s.order == 2) {
            for (const XY& p : s.points) out.push_back(p);
            continue;
        }
        // The flattener works in three coordinates; the pass is plane, so z is zero and zo goes
        // unused.
        float x[4], y[4], z[4] = {0, 0, 0, 0};
        for (int i = 0; i < 4; ++i) {
            x[i] = s.points[i].x;
            y[i] = s.points[i].y;
        }
        int count = 0;
        nb_flatten_bezier(4, x, y, z, tol, count, xo, yo, zo);
        for (int i = 0; i < count; ++i) out.push_back({xo[i], yo[i]});
    }
    return out;
}

Summary summarize(const CurveFile& file) {
    Summary s;
    // Heights are compared exactly, so two z values differing in the last bit count as two levels.
    // A region without curves still adds its level.
    std::set<float> levels;
    s.xmin = s.ymin = 1e30f;
    s.xmax = s.ymax = -1e30f;
    for (const Region& r : file.regions) {
        levels.insert(r.z);
        ++s.regions;
        for (const Curve& c : r.curves) {
            ++s.curves;
            if (c.rest) ++s.rest_curves;
            for (const Segment& g : c.segments) {
                ++s.segments;
                for (const XY& p : g.points) {
                    ++s.points;
                    s.xmin = std::min(s.xmin, p.x);
                    s.xmax = std::max(s.xmax, p.x);
                    s.ymin = std::min(s.ymin, p.y);
                    s.ymax = std::max(s.ymax, p.y);
                }
            }
        }
    }
    s.levels = static_cast<int>(levels.size());
    // Without points the box would keep its inverted starting limits, so it is set to zero.
    if (s.points == 0) s.xmin = s.xmax = s.ymin = s.ymax = 0;
    return s;
}

std::string summary_text(const Summary& s) {
    // The box line is formatted apart to get three fixed decimals, 12.5 as 12.500, without
    // changing the stream's number format.
    char box[200];
    std::snprintf(box, sizeof box, "box of the passes: x %.3f .. %.3f, y %.3f .. %.3f\n", s.xmin, s.xmax, s.ymin,
                  s.ymax);
    std::ostringstream t;
    t << "levels: " << s.levels << "\n"
      << "regions: " << s.regions << "\n"
      << "curves: " << s.curves << " (rest-material curves: " << s.rest_curves << ")\n"
      << "segments: " << s.segments << "\n"
      << "control points: " << s.points << "\n"
      << box;
    return t.str();
}

} // namespace curvereader
