/*
 * Prepares a pocket-stage work zone, runs programs in it through the shell and turns the resulting
 * files back into records, runs of points or lines. Writing goes from numbers to raw bytes with
 * f32() and i32(), then through segmented() where framing is wanted; reading goes back through
 * parse_segmented(). A StageZone also changes the environment of the whole test process, so two
 * live zones share those variables and the one built last sets them. Inputs must be written before
 * run_program(), which keeps the child's input, output and exit status in files of the zone.
 */
#include "tests/chain/pockets/support_stage.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace stagetest {

namespace {
// TMP is cleared along with the others but never set again by the zone, so a value inherited from
// the caller cannot compete with KMRTMPDIR.
const char* const kVariables[] = {"KMRZONE", "KMRTMPDIR", "KMRHOME", "ENVPATH", "TMP"};

std::string quoted(const std::string& s) {
    std::string q = "'";
    for (char c : s) {
        // A single quote cannot stand inside single quotes, so the string is closed, an escaped
        // quote added and the string opened again: it's becomes 'it'\''s'.
        if (c == '\'') q += "'\\''";
        else q += c;
    }
    return q + "'";
}
} // namespace

std::string f32(float v) {
    char b[4];
    // Copies the bits in the machine's own byte order, with no conversion.
    std::memcpy(b, &v, 4);
    return std::string(b, 4);
}

std::string i32(std::int32_t v) {
    char b[4];
    std::memcpy(b, &v, 4);
    return std::string(b, 4);
}

std::string reals(const std::vector<float>& values) {
    std::string s;
    for (float v : values) s += f32(v);
    return s;
}

std::string segmented(const std::vector<std::string>& records) {
    std::string out(1, static_cast<char>(75));
    for (const std::string& r : records) {
        std::size_t at = 0;
        // Strictly greater, so a last piece of exactly 128 bytes is marked 128 and not 129. A
        // record of 256 bytes gives one segment marked 129 and one marked 128; an empty record
        // skips the loop and gives two zero marks.
        while (r.size() - at > 128) {
            out += static_cast<char>(129);
            out += r.substr(at, 128);
            out += static_cast<char>(129);
            at += 128;
        }
        const std::size_t rest = r.size() - at;
        out += static_cast<char>(rest);
        out += r.substr(at);
        out += static_cast<char>(rest);
    }
    out += static_cast<char>(130);
    return out;
}

std::string segmented_reals(const std::vector<std::vector<float>>& records) {
    std::vector<std::string> data;
    // Records may pass the segment limit: 33 reals are 132 bytes and come out as segments of 128
    // and 4.
    for (const auto& r : records) data.push_back(reals(r));
    return segmented(data);
}

std::vector<std::string> parse_segmented(const std::string& bytes, bool& ok) {
    std::vector<std::string> records;
    ok = false;
    if (bytes.empty() || static_cast<unsigned char>(bytes[0]) != 75) return records;
    std::size_t at = 1;
    std::string current;
    while (at < bytes.size()) {
        const unsigned l = static_cast<unsigned char>(bytes[at]);
        // The end byte counts only as the last byte of the file and with no continued record
        // pending. This is the one place where ok becomes true; elsewhere 130 falls to the check
        // below and the result is empty.
        if (l == 130 && current.empty() && at + 1 == bytes.size()) {
            ok = true;
            return records;
        }
        const std::size_t n = l == 129 ? 128 : l;
        // Checks that the data and the closing mark both fit before either is read.
        if (l > 129 || at + 1 + n + 1 > bytes.size()) return {};
        if (static_cast<unsigned char>(bytes[at + 1 + n]) != l) return {};
        current += bytes.substr(at + 1, n);
        at += n + 2;
        if (l != 129) {
            records.push_back(current);
            current.clear();
        }
    }
    return {};
}

std::vector<std::vector<float>> read_real_records(const std::string& path) {
    bool ok = false;
    std::vector<std::vector<float>> out;
    // The ok flag is not passed on, so a file with broken framing gives the same empty result as
    // one without records.
    for (const std::string& r : parse_segmented(kmrtest::read_file(path), ok)) {
        std::vector<float> v(r.size() / 4);
        std::memcpy(v.data(), r.data(), v.size() * 4);
        out.push_back(v);
    }
    return out;
}

std::vector<std::vector<Point2>> runs_of_file(const std::string& path) {
    std::vector<std::vector<Point2>> out;
    std::vector<Point2> cur;
    for (const auto& r : read_real_records(path)) {
        if (r.size() < 2) continue;
        if (r[0] >= 90000.0f) {
            // Separators in a row add no empty runs. The x values 1, 2, 99999, 99999, 3 give two
            // runs, one of two points and one of one.
            if (!cur.empty()) out.push_back(cur);
            cur.clear();
        } else {
            cur.push_back({r[0], r[1]});
        }
    }
    // Keeps a last run that no separator closes.
    if (!cur.empty()) out.push_back(cur);
    return out;
}

bool exists(const std::string& path) { return std::filesystem::exists(path); }

bool holds_no_records(const std::string& path) {
    if (!exists(path)) return false;
    const std::string bytes = kmrtest::read_file(path);
    // A framed file with no records is just the bytes 75 and 130. One empty record adds two zero
    // marks, so such a file does not match.
    return bytes.empty() || bytes == segmented({});
}

StageZone::StageZone() : dir_("kmr-pockets-") {
    std::filesystem::create_directories(dir_.file("tmp"));
    std::filesystem::create_directories(dir_.file("config"));
    kmrtest::write_file(dir_.file("config/environ.cfg"), "");
    // Clears first, so that nothing inherited survives beside the four values set below.
    for (const char* v : kVariables) unsetenv(v);
    setenv("KMRHOME", dir_.path().c_str(), 1);
    setenv("KMRTMPDIR", dir_.file("tmp").c_str(), 1);
    setenv("KMRZONE", dir_.path().c_str(), 1);
    setenv("ENVPATH", dir_.file("config").c_str(), 1);
}

StageZone::~StageZone() {
    // Values held before the zone was made are not restored. The folder member is destroyed after
    // this body.
    for (const char* v : kVariables) unsetenv(v);
}

void StageZone::write(const std::string& tmp_name, const std::string& bytes) const {
    kmrtest::write_file(tmp(tmp_name), bytes);
}

void StageZone::opt01(float r1, float r2, int i1) const {
    std::ostringstream s;
    // Streams print six significant digits by default, so 1, 0.01 and 2 become "1 0.01 2 0".
    s << r1 << " " << r2 << " " << i1 << " 0\n";
    write("opt01", s.str());
}

void StageZone::opt00(float a1) const {
    std::ostringstream s;
    s << a1 << " 0.5 0.5 1.0\n";
    write("opt00", s.str());
}

void StageZone::levels(const std::vector<float>& z) const {
    std::ostringstream s;
    // Levels are numbered from 1 in the order given: heights 39 and 38 give the lines " 1 39" and
    // " 2 38".
    for (std::size_t k = 0; k < z.size(); ++k) s << " " << (k + 1) << " " << z[k] << "\r\n";
    write("qmt.lev", s.str());
}

void StageZone::pieces(const std::vector<std::vector<float>>& points,
                       const std::vector<std::vector<int>>& rows) const {
    std::string res;
    // Each point takes 16 bytes and needs at least x and y; a missing z is stored as 0.
    for (const auto& p : points) res += f32(p[0]) + f32(p[1]) + f32(p.size() > 2 ? p[2] : 0.0f) + i32(0);
    write("kmrcon.res", res);
    std::ostringstream tab;
    // Each row must hold at least four integers, as they are read without a size check.
    for (const auto& r : rows) tab << r[0] << " " << r[1] << " " << r[2] << " " << r[3] << "\r\n";
    write("kmrcon.tab", tab.str());
}

RunResult run_program(const StageZone& zone, const std::string& program, const std::string& args,
                const std::string& cwd, const std::string& input) {
    const std::string dir = cwd.empty() ? zone.path() : cwd;
    const std::string in = zone.file("run.in"), out = zone.file("run.out"), err = zone.file("run.err"),
                      rc = zone.file("run.rc");
    kmrtest::write_file(in, input);
    // env -i starts the child with only the variables listed here, whatever the test process has
    // set.
    std::string env = "env -i PATH=/usr/bin:/bin KMRHOME=" + quoted(zone.path()) +
                      " KMRTMPDIR=" + quoted(zone.file("tmp")) + " KMRZONE=" + quoted(zone.path()) +
                      " ENVPATH=" + quoted(zone.file("config"));
    // args goes in unquoted so that the shell splits it into words; the caller quotes where
    // needed. The semicolon before echo saves the status after a failure too, including a failed
    // cd.
    std::string cmd = "cd " + quoted(dir) + " && " + env + " " + quoted(program) + " " + args + " < " +
                      quoted(in) + " > " + quoted(out) + " 2> " + quoted(err) + "; echo $? > " + quoted(rc);
    int ignored = std::system(cmd.c_str());
    (void)ignored;
    RunResult r;
    r.out = kmrtest::read_file(out);
    r.err = kmrtest::read_file(err);
    // The status comes from the file, not from system(), whose result would be that of the echo. A
    // program ended by a signal shows as 128 plus the signal number.
    r.status = std::atoi(kmrtest::read_file(rc).c_str());
    return r;
}

RunResult run_qmt98b(const StageZone& zone, const std::string& cwd, const std::string& input) {
    return run_program(zone, std::string(KMR_BUILD_DIR) + "/chain/pockets/qmt98b", "", cwd, input);
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::string cur;
    for (char c : text) {
        if (c == '\n') {
            out.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    // Text after the last newline counts as a line, but a final newline adds no empty one.
    // Carriage returns stay in the lines.
    if (!cur.empty()) out.push_back(cur);
    return out;
}

} // namespace stagetest
