/*
 * Builds binary section files and text settings for the level slicing program, runs it as a child
 * process in a temporary directory tree, and decodes the records it leaves. On the way out, values
 * are appended to records, section_file puts the records in order and segmented frames them; on
 * the way back, records_of strips the framing and crossings_of picks fields by index. A Zone
 * creates its directories and label file when constructed, and its tool, section and Z max files
 * have to be written before run_qmt98a starts the program that reads them.
 */
#include "tests/chain/levels/support_zone.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <signal.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "stores/toolparams.h"

namespace lvtest {

void put_i32(Bytes& b, std::int32_t v) {
    // Shifting an unsigned copy fixes the byte order whatever the host's: 99999 (0x1869F) is
    // appended as 9F 86 01 00.
    std::uint32_t u = static_cast<std::uint32_t>(v);
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(u >> (8 * i)));
}

void put_f32(Bytes& b, float v) {
    std::int32_t i = 0;
    // Copies the bit pattern instead of converting the number, so 1.0f (0x3F800000) is appended as
    // 00 00 80 3F.
    std::memcpy(&i, &v, 4);
    put_i32(b, i);
}

Bytes rec_f(std::initializer_list<float> values) {
    Bytes b;
    for (float v : values) put_f32(b, v);
    return b;
}

Bytes rec_if(std::int32_t i, float f) {
    Bytes b;
    put_i32(b, i);
    put_f32(b, f);
    return b;
}

Bytes segmented(const std::vector<Bytes>& records) {
    Bytes out{75};
    for (const Bytes& r : records) {
        std::size_t at = 0;
        // The comparison is strict, so a record of exactly 128 bytes is one closing segment of
        // length 128. A record of 300 bytes becomes 129 + 128 bytes, 129 + 128 bytes, then 44. An
        // empty record is still written, as two zero length bytes.
        while (r.size() - at > 128) {
            out.push_back(129);
            out.insert(out.end(), r.begin() + static_cast<long>(at), r.begin() + static_cast<long>(at + 128));
            out.push_back(129);
            at += 128;
        }
        const std::uint8_t len = static_cast<std::uint8_t>(r.size() - at);
        out.push_back(len);
        out.insert(out.end(), r.begin() + static_cast<long>(at), r.end());
        out.push_back(len);
    }
    out.push_back(130);
    return out;
}

std::vector<Bytes> records_of(const Bytes& file, bool* ok) {
    std::vector<Bytes> records;
    auto fail = [&]() {
        if (ok) *ok = false;
        return std::vector<Bytes>();
    };
    if (ok) *ok = true;
    // A file to which no record was written is empty.
    if (file.empty()) return records;
    if (file[0] != 75) return fail();
    std::size_t at = 1;
    while (true) {
        if (at >= file.size()) return fail();
        if (file[at] == 130) break;
        Bytes r;
        while (true) {
            if (at >= file.size()) return fail();
            const std::uint8_t l = file[at];
            const std::size_t n = l == 129 ? 128 : l;
            // A segment takes n + 2 bytes, and its closing length byte at at + n + 1 must lie
            // inside the file and equal the opening one. Lengths above 129 are refused, which
            // includes the end byte 130 when it turns up in the middle of a record.
            if (l > 129 || at + n + 1 >= file.size() || file[at + n + 1] != l) return fail();
            r.insert(r.end(), file.begin() + static_cast<long>(at + 1), file.begin() + static_cast<long>(at + 1 + n));
            at += n + 2;
            if (l != 129) break;
        }
        records.push_back(r);
    }
    // Bytes after the end byte clear ok, but the records read so far are still returned, unlike
    // the other failures, which return none.
    if (ok) *ok = at + 1 == file.size();
    return records;
}

float f32_at(const Bytes& record, std::size_t index) {
    float v = 0;
    // The index counts 4-byte fields, so index 2 needs a record of at least 12 bytes; a shorter
    // record gives 0 instead of an error.
    if (record.size() >= 4 * index + 4) std::memcpy(&v, record.data() + 4 * index, 4);
    return v;
}

std::int32_t i32_at(const Bytes& record, std::size_t index) {
    std::int32_t v = 0;
    if (record.size() >= 4 * index + 4) std::memcpy(&v, record.data() + 4 * index, 4);
    return v;
}

Bytes section_file(std::int32_t flag, const std::vector<Section>& sections) {
    std::vector<Bytes> recs;
    Bytes head;
    put_f32(head, 0.0f);
    put_i32(head, flag);
    recs.push_back(head);
    for (const Section& s : sections) {
        recs.push_back(rec_f({s.c}));
        // A start above 90000 stands alone: neither points nor an end record follow it, even if
        // the section holds points.
        if (s.c > 90000.0f) continue;
        for (const auto& p : s.points) recs.push_back(rec_f({p.first, p.second}));
        recs.push_back(rec_f({99999.0f, 99999.0f}));
    }
    return segmented(recs);
}

std::vector<Crossing> crossings_of(const Bytes& file) {
    std::vector<Crossing> out;
    std::vector<Bytes> recs = records_of(file);
    // Record 0 is the header. Broken framing is not reported here, it just yields an empty list.
    for (std::size_t i = 1; i < recs.size(); ++i)
        out.push_back({f32_at(recs[i], 0), f32_at(recs[i], 1), f32_at(recs[i], 2), i32_at(recs[i], 3)});
    return out;
}

Bytes read_bytes(const std::string& path) {
    // A file that cannot be opened gives no bytes, which records_of accepts as a file without
    // records; exists tells the two apart.
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_bytes(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

bool exists(const std::string& path) { return std::filesystem::exists(path); }

Zone::Zone() : dir_("kmr-levels-") {
    for (const char* d : {"zone", "tmp", "txt", "config"}) std::filesystem::create_directories(dir_.file(d));
    kmrtest::write_file(dir_.file("config/environ.cfg"), "");
    std::string labels;
    for (int i = 1; i < 68; ++i) labels += "label " + std::to_string(i) + "\r\n";
    labels += "Level slicing\r\n";
    kmrtest::write_file(dir_.file("txt/textg.en"), labels);
}

std::vector<std::string> Zone::environment() const {
    return {"KMRZONE=" + dir_.file("zone"), "KMRTMPDIR=" + dir_.file("tmp"), "KMRHOME=" + dir_.path(),
            "TXTPATH=" + dir_.file("txt"), "KMRLANG=en", "ENVPATH=" + dir_.file("config"), "KMRUNITS=mm",
            "PATH=/usr/bin:/bin"};
}

void Zone::write_tool(std::map<int, float> parameters) {
    // Checked before the loop, because parameters[i] below inserts 0 for an absent number and the
    // default of 1 would be lost. The map is a copy, so the caller's stays as it was.
    if (!parameters.count(1)) parameters[1] = 1.0f;
    std::string text;
    for (int i = 1; i <= kToolParameters; ++i) {
        char line[64];
        // Parameters of kind 2 get a line with the number but no value, so a value given for one
        // is dropped.
        if (parameter_kind(i) == 2)
            std::snprintf(line, sizeof line, "%3d : \r\n", i);
        else
            std::snprintf(line, sizeof line, "%14.5f   : %3d\r\n", static_cast<double>(parameters[i]), i);
        text += line;
    }
    kmrtest::write_file(tmp("outil.par"), text);
}

void Zone::write_sections(const std::vector<Section>& x, const std::vector<Section>& y) {
    write_bytes(tmp("usi.x"), section_file(0, x));
    write_bytes(tmp("usi.y"), section_file(1, y));
}

void Zone::write_zmax(int tool, const std::string& text) {
    kmrtest::write_file(zone("outil" + std::to_string(tool) + ".zma"), text);
}

std::string built(const std::string& relative) { return std::string(KMR_BUILD_DIR) + "/" + relative; }

RunResult Zone::run_qmt98a(int timeout_s) const { return run(built("chain/levels/qmt98a"), {}, timeout_s); }

RunResult Zone::run(const std::string& program, const std::vector<std::string>& args, int timeout_s) const {
    return run_in(dir_.file("zone"), environment(), program, args, timeout_s);
}

RunResult run_in(const std::string& cwd, const std::vector<std::string>& env, const std::string& program,
                 const std::vector<std::string>& args, int timeout_s) {
    return kmrtest::run_program(program, args, cwd, env, timeout_s);
}

std::vector<std::string> lines_of(const std::string& path) {
    std::vector<std::string> lines;
    std::ifstream in(path, std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        // The file is opened in binary and getline removes only the line feed, so the carriage
        // return of a CR LF ending is taken off here.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

} // namespace lvtest
