// A temporary directory standing for $TMP for in-process tests of steps 4
// to 7 of qmt98b, and the files those steps read and write, built and
// parsed byte by byte from their layouts (segmented records: byte 75, each
// record as segments L, data, L with L = 129 for a full segment of 128
// bytes followed by more, byte 130 at the end).
#pragma once

#include "chain/pockets/pocket_lists.h"
#include "contour/orientation.h"
#include "services/environment.h"
#include "tests/support/temp_dir.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace steptest {

constexpr float kSep = 99999.0f;

// One record's values: 32-bit integers and reals as raw bytes.
struct Record {
    std::string bytes;
    Record& i(std::int32_t v) { bytes.append(reinterpret_cast<const char*>(&v), 4); return *this; }
    Record& f(float v) { bytes.append(reinterpret_cast<const char*>(&v), 4); return *this; }
    std::int32_t int_at(std::size_t k) const { std::int32_t v; std::memcpy(&v, bytes.data() + 4 * k, 4); return v; }
    float real_at(std::size_t k) const { float v; std::memcpy(&v, bytes.data() + 4 * k, 4); return v; }
    std::size_t values() const { return bytes.size() / 4; }
};

inline Record xy(float x, float y) { return Record().f(x).f(y); }
inline Record ints(std::initializer_list<std::int32_t> vs) {
    Record r;
    for (auto v : vs) r.i(v);
    return r;
}

inline std::string segmented_bytes(const std::vector<Record>& records) {
    std::string out(1, char(75));
    for (const Record& r : records) {
        std::size_t pos = 0;
        for (;;) {
            const std::size_t left = r.bytes.size() - pos;
            if (left > 128) {
                out += char(129);
                out.append(r.bytes, pos, 128);
                out += char(129);
                pos += 128;
            } else {
                out += char(left);
                out.append(r.bytes, pos, left);
                out += char(left);
                break;
            }
        }
    }
    out += char(130);
    return out;
}

// The records of a segmented file's bytes (empty when the framing is
// broken or the file is missing).
inline std::vector<Record> parse_segmented(const std::string& bytes, bool* ok = nullptr) {
    std::vector<Record> records;
    if (ok) *ok = false;
    if (bytes.empty() || static_cast<unsigned char>(bytes[0]) != 75) return records;
    std::size_t pos = 1;
    Record current;
    while (pos < bytes.size()) {
        const unsigned l = static_cast<unsigned char>(bytes[pos]);
        if (l == 130) {
            if (ok) *ok = pos + 1 == bytes.size();
            return records;
        }
        const std::size_t len = l == 129 ? 128 : l;
        if (l > 129 || pos + len + 2 > bytes.size()) return {};
        current.bytes.append(bytes, pos + 1, len);
        if (static_cast<unsigned char>(bytes[pos + 1 + len]) != l) return {};
        pos += len + 2;
        if (l != 129) {
            records.push_back(current);
            current = Record{};
        }
    }
    return records;
}

// Closed square x0..x1, y0..y1: counter-clockwise for ccw, else clockwise;
// the first point repeated at the end.
inline std::vector<std::pair<float, float>> square(float x0, float y0, float x1, float y1, bool ccw) {
    std::vector<std::pair<float, float>> p = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}, {x0, y0}};
    if (!ccw) p = {{x0, y0}, {x0, y1}, {x1, y1}, {x1, y0}, {x0, y0}};
    return p;
}

// A square with points every `step` along its sides (closed).
inline std::vector<std::pair<float, float>> dense_square(float x0, float y0, float x1, float y1, bool ccw,
                                                         int per_side) {
    const auto corners = square(x0, y0, x1, y1, ccw);
    std::vector<std::pair<float, float>> p;
    for (int c = 0; c < 4; ++c) {
        for (int s = 0; s < per_side; ++s) {
            const float t = float(s) / float(per_side);
            p.push_back({corners[c].first + t * (corners[c + 1].first - corners[c].first),
                         corners[c].second + t * (corners[c + 1].second - corners[c].second)});
        }
    }
    p.push_back(p.front());
    return p;
}

inline void add_contour(std::vector<Record>& records, const std::vector<std::pair<float, float>>& pts) {
    for (const auto& p : pts) records.push_back(xy(p.first, p.second));
}

// The integers of each record.
inline std::vector<std::vector<int>> int_records(const std::vector<Record>& recs) {
    std::vector<std::vector<int>> out;
    for (const Record& r : recs) {
        std::vector<int> v;
        for (std::size_t i = 0; i < r.values(); ++i) v.push_back(r.int_at(i));
        out.push_back(v);
    }
    return out;
}

// ch_orientation of a closed contour with the stage's probe of 0.1.
inline int orientation(const PointList& c) {
    float probe = 0.1f;
    int o = 0;
    ch_orientation(c.size(), c.x.data(), c.y.data(), probe, o);
    return o;
}

// $TMP for one test: KMRTMPDIR names the directory, the environment is
// looked up afresh.
class StepZone {
public:
    StepZone() : dir_("kmr-pockets2-") {
        std::filesystem::create_directories(dir_.file("tmp"));
        std::filesystem::create_directories(dir_.file("cfg"));
        kmrtest::write_file(dir_.file("cfg/environ.cfg"), "");
        setenv("KMRTMPDIR", dir_.file("tmp").c_str(), 1);
        setenv("KMRHOME", dir_.path().c_str(), 1);
        setenv("ENVPATH", dir_.file("cfg").c_str(), 1);
        env_testing::reset();
    }
    ~StepZone() {
        unsetenv("KMRTMPDIR");
        env_testing::reset();
    }
    StepZone(const StepZone&) = delete;
    StepZone& operator=(const StepZone&) = delete;

    std::string tmp(const std::string& name) const { return dir_.file("tmp/" + name); }
    std::string path() const { return dir_.path(); }
    bool exists(const std::string& name) const { return std::filesystem::exists(tmp(name)); }
    void write(const std::string& name, const std::string& bytes) const { kmrtest::write_file(tmp(name), bytes); }
    void write_records(const std::string& name, const std::vector<Record>& r) const {
        write(name, segmented_bytes(r));
    }
    std::string read(const std::string& name) const { return kmrtest::read_file(tmp(name)); }
    std::vector<Record> records(const std::string& name, bool* ok = nullptr) const {
        return parse_segmented(read(name), ok);
    }

private:
    kmrtest::TempDir dir_;
};

} // namespace steptest
