// `samplezone make`: a work zone with every input of the level slicing
// stage, computed from a part and a tool.
//
// Contents
//   1. the zone's directories and environment (zone.env, the installation
//      stand-in under DIR/home)
//   2. tool parameters, Z max, zone.inf, the frame file
//   3. the part base (entities, display polylines, face patches, boxes)
//   4. the tool-centre sections usi.x and usi.y
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "partbase/partbase.h"
#include "platform/recio.h"
#include "platform/sys.h"
#include "services/directory.h"
#include "services/environment.h"
#include "services/fileunits.h"
#include "stores/frames.h"
#include "stores/matrix.h"
#include "stores/toolinfo.h"
#include "stores/toolnames.h"
#include "stores/toolparams.h"
#include "stores/zoneinfo.h"
#include "tools/samplezone/internal.h"
#include "tools/samplezone/samplezone.h"

namespace samplezone {
namespace {

constexpr float kZmaxClearance = 5.0f;    // Z max above the highest tool centre
constexpr double kPartBaseChord = 0.05;   // chord of the part base's faces
// Heights are compared as floats, so the tolerance is near their own resolution: between 64 and
// 128 mm neighbouring floats lie about 7.6e-6 apart and one step still counts as flat, while above
// 128 mm they must be equal.
constexpr double kFlatRun = 1e-5;         // equal heights of a flat run (mm)
// Both uses appear in the same stream: a section's end record holds this value in both fields, a
// point without material holds it in the height field beside a real coordinate.
constexpr float kSectionEnd = 99999.0f;   // ends a section, marks no material
constexpr int kGridPatchMax = 200;        // points of a grid patch per side
constexpr float kLoopDiameterBound = 20.0f;   // tool parameter 103 (opt00 A2)
constexpr float kCornerRoundingBound = 3.0f;  // tool parameter 104 (opt00 A3)
constexpr float kPocketEntryMargin = 0.0f;    // tool parameter 58 (opt00 A4)
// A triangle takes five rows, one leading row and four points, so a full group has 39000 * 5 =
// 195000 rows plus its opening and closing row, 195002 in all. Raise this only with that sum in
// mind.
constexpr std::size_t kTrianglesPerPatch = 39000;  // point-group rows below 200000
constexpr int kTextLength = 80;           // the tool texts' field length
constexpr int kZmaxText = 40;             // characters of code 41
constexpr int kZmaxCode = 41;
constexpr double kMinPitch = 0.01;
constexpr double kMinStep = 0.1;

// The stream's default format gives six significant digits, so a radius of 12.34567 is written as
// 12.3457. The numbers in samplezone.cfg go through here and are read back with that rounding.
std::string fmt(double v) {
    std::ostringstream s;
    s << v;
    return s.str();
}

// ----------------------------------------------------------- environment
// Single-quoted for the shell: a quote inside becomes '\''.
std::string shell_quote(const std::string& v) {
    // The quote has to close, an escaped quote follows outside it, and a new quote opens: a'b
    // becomes 'a'\''b'. Other characters need no care, since the shell expands nothing between
    // single quotes.
    std::string out = "'";
    for (char c : v) {
        if (c == '\'') out += "'\\''";
        else out += c;
    }
    return out + "'";
}

// Only a leading slash is looked at and nothing is normalised: "./z" run from /w gives /w/./z. If
// the current directory cannot be read, the path comes back as it was given, so the result may
// still be relative.
std::string absolute(const std::string& path) {
    if (!path.empty() && path[0] == '/') return path;
    std::string cwd;
    if (!sys::current_directory(cwd)) return path;
    return cwd + "/" + path;
}

// One text record of the runtime per line (the system's own text files).
bool write_text_lines(const std::string& path, const std::vector<std::string>& lines) {
    int unit = free_unit();
    if (unit < 0) return false;
    if (rt::open(rt::checked(unit), path, {rt::Status::Replace}) != rt::kOk) return false;
    for (const std::string& line : lines) {
        // A failed record closes the unit before returning, so that the unit does not stay
        // occupied. On the normal way out the result of the close decides, and a failed close
        // counts as a failed write.
        if (rt::write_fmt(rt::checked(unit), "(A)", line) != rt::kOk) {
            (void)rt::close(rt::checked(unit));
            return false;
        }
    }
    return rt::close(rt::checked(unit)) == rt::kOk;
}

}  // namespace

// Must name the same directory as TMP and KMRTMPDIR in zone_variables: make_zone puts the sections
// here, and programs run in the zone look up the variables.
std::string zone_tmp_dir(const std::string& zone) { return absolute(zone) + "/tmp"; }

// The one list behind both users: enter_zone sets it in this process and write_environment exports
// it in zone.env, so a variable added here reaches both. The paths are absolute where the current
// directory can be read, which keeps them valid after a change of directory. KMRTMP is the zone
// itself, not its tmp directory.
std::vector<std::pair<std::string, std::string>> zone_variables(const std::string& zone) {
    std::string dir = absolute(zone);
    std::string home = dir + "/home";
    return {
        {"KMRZONE", dir},
        {"KMRTMPDIR", dir + "/tmp"},
        {"TMP", dir + "/tmp"},
        {"KMRTMP", dir},
        {"KMRHOME", home},
        {"KMRCONF", home},
        {"KMRLANG", "en"},
        {"KMRUNITS", "mm"},
        {"ENVPATH", home + "/config"},
        {"TXTPATH", home + "/txt"},
        {"CFGPATH", home + "/cfg"},
    };
}

// The variables are set first and the cached state is dropped after, so whatever is looked up next
// is built from the new values. If a variable cannot be set, the ones before it in the list stay
// set and the caches are not reset.
bool enter_zone(const std::string& zone, std::string& error) {
    for (const auto& v : zone_variables(zone)) {
        if (sys::set_env(v.first.c_str(), v.second.c_str()) != 0) {
            error = "cannot set " + v.first;
            return false;
        }
    }
    // Start as a new process would: no cached $TMP, no stores, no frames.
    env_testing::reset();
    frames_reset();
    reset_zone_dir();
    return true;
}

namespace {

// A zone made again starts clean: the files of an earlier run in $TMP (a
// crash marker, levels, pieces) and the tool's and zone's stores go first,
// since a store record would otherwise be added beside the old one.
bool clear_zone(const ZoneSpec& zone_spec, std::string& error) {
    std::string dir = absolute(zone_spec.zone);
    // The names are gathered first and removed after the search, so the directory does not change
    // while it is being read. Sub-directories of tmp are left alone.
    std::vector<std::string> doomed;
    std::string tmp = dir + "/tmp";
    sys::DirectorySearch search(tmp.c_str());
    std::string name;
    while (search.next(name)) {
        std::string p = tmp + "/" + name;
        if (name != "." && name != ".." && sys::is_regular_file(p.c_str())) doomed.push_back(p);
    }
    // The paths are put together from the zone's directory because make_zone calls this before
    // enter_zone, when the environment may still name another zone. Files of other tool numbers in
    // the same zone are kept.
    for (const char* suffix : {".par", ".zma", ".inf", ".lck", ".niv", ".mul", ".res", ".col"})
        doomed.push_back(dir + "/" + tool_file_base(zone_spec.tool_number, suffix));
    doomed.push_back(dir + "/zone.inf");
    for (const std::string& p : doomed) {
        // A file that does not exist is no error, so a new zone passes through here without
        // removing anything.
        if (sys::exists(p.c_str()) && sys::remove_file(p.c_str()) != 0) {
            error = "cannot remove '" + p + "' of an earlier zone";
            return false;
        }
    }
    return true;
}

// The installation's label files, in English (KMRLANG en), with the lines
// the chain and the maker show: textg line 68, the level slicing stage's
// title on the console, and the texte lines that label the tool parameters
// the maker sets in outil<n>.par. Other lines are left empty. texte lines
// are "(A70,I2)" records: the text in 70 columns and its length.
const std::pair<int, const char*> kTextgLines[] = {
    {68, "Roughing by levels: the machining levels of the part"},
};
const std::pair<int, const char*> kTexteLines[] = {
    {70, "Corner radius of the tool"},
    {72, "Least gap between listed levels"},
    {84, "Radial allowance"},
    {102, "Step between levels"},
    {197, "Parameter set valid"},
    {198, "Tool number"},
    {199, "Radius of the tool"},
    {346, "Least size of a narrow region, beyond three pass steps"},
    {373, "Largest loop diameter of the passes"},
    {374, "Largest corner rounding of the passes"},
};

template <std::size_t N>
std::vector<std::string> numbered_lines(const std::pair<int, const char*> (&entries)[N], bool with_length) {
    // The last entry's number sets the file's length, so the tables must stay in ascending order:
    // textg ends at 68 and gets 68 lines, 67 of them empty. A higher number placed earlier in a
    // table would be stored beyond the vector's end.
    std::vector<std::string> lines(static_cast<std::size_t>(entries[N - 1].first));
    for (const auto& e : entries) {
        std::string text = e.second;
        if (with_length) {
            char length[3];
            // The length is taken before the padding and must fit two digits, which is all the
            // buffer holds beside its terminator. "Tool number" has 11 characters, is padded to 70
            // and gets "11" in columns 71 and 72. A label longer than 70 would be cut while its
            // length still counted the whole text.
            std::snprintf(length, sizeof length, "%2d", static_cast<int>(text.size()));
            text.resize(70, ' ');
            text += length;
        }
        lines[static_cast<std::size_t>(e.first - 1)] = text;
    }
    return lines;
}

bool write_label_files(const std::string& txt, std::string& error) {
    for (const auto& file : {std::make_pair(txt + "/textg.en", numbered_lines(kTextgLines, false)),
                             std::make_pair(txt + "/texte.en", numbered_lines(kTexteLines, true))})
        if (!write_text_lines(file.first, file.second)) {
            error = "cannot write '" + file.first + "'";
            return false;
        }
    return true;
}

bool write_environment(const ZoneSpec& zone_spec, std::string& log, std::string& error) {
    std::string dir = absolute(zone_spec.zone);
    // These directories must exist before anything is written into them: tmp later receives usi.x
    // and usi.y, home/config and home/txt get their files at the end of this method.
    for (const char* sub : {"/tmp", "/home/config", "/home/txt", "/home/cfg"}) {
        std::string p = dir + sub;
        if (make_dirs(p.c_str()) != 0) {
            error = "cannot create directory '" + p + "'";
            return false;
        }
    }
    // The zone's shell lines and the maker's own settings are the maker's
    // files, with plain line ends for the shell.
    std::ofstream env(dir + "/zone.env", std::ios::trunc);
    env << "# Work zone made by samplezone: . ./zone.env before running a program here\n";
    // The zone's path may hold blanks or quotes, so every value is quoted for the shell.
    for (const auto& v : zone_variables(zone_spec.zone)) env << "export " << v.first << "=" << shell_quote(v.second) << "\n";
    // The stream buffers its output, so it is flushed before the test; otherwise a full disk could
    // show up only when the stream is destroyed, after success was reported.
    env.flush();
    if (!env) {
        error = "cannot write '" + dir + "/zone.env'";
        return false;
    }
    log += "wrote " + dir + "/zone.env\n";

    std::ofstream cfg(dir + "/samplezone.cfg", std::ios::trunc);
    // One key and its value per line, the form read_zone_spec takes apart again. A key renamed
    // here must be renamed there too, and eight of them are mandatory for it. The zone's own path
    // is left out, because the reader gets it as an argument.
    cfg << "part " << zone_spec.part << "\n"
        << "tool " << Cutter::of_kind(zone_spec.tool, zone_spec.radius, zone_spec.corner).kind_name() << "\n"
        << "radius " << fmt(zone_spec.radius) << "\n"
        << "corner " << fmt(zone_spec.corner) << "\n"
        << "pitch " << fmt(zone_spec.pitch) << "\n"
        << "step " << fmt(zone_spec.step) << "\n"
        << "number " << zone_spec.tool_number << "\n"
        << "residual " << (zone_spec.residual_points ? 1 : 0) << "\n"
        << "zmax-record " << (zone_spec.zmax_record ? 1 : 0) << "\n"
        << "scale " << fmt(zone_spec.scale) << "\n"
        << "margin " << fmt(zone_spec.margin) << "\n";
    // The line is left out when there are no rows, as a key must have a value: read_zone_spec
    // skips white space before the value, line ends included.
    if (!zone_spec.levels.empty()) cfg << "levels " << zone_spec.levels << "\n";
    cfg.flush();
    if (!cfg) {
        error = "cannot write '" + dir + "/samplezone.cfg'";
        return false;
    }
    log += "wrote " + dir + "/samplezone.cfg\n";

    // The installation stand-in: an environment file with an empty [var]
    // section, so that a name the zone does not set is simply undefined.
    std::string envcfg = dir + "/home/config/environ.cfg";
    if (!write_text_lines(envcfg, {"# samplezone work zone", "[var]", "[path]"})) {
        error = "cannot write '" + envcfg + "'";
        return false;
    }
    return write_label_files(dir + "/home/txt", error);
}

// ----------------------------------------------------------- tool files
bool write_tool_files(const ZoneSpec& zone_spec, const Cutter& cutter, const Box& box, std::string& log,
                      std::string& error) {
    const int n = zone_spec.tool_number;
    std::vector<float> values(kToolParameters, 0.0f);
    std::vector<char> texts(static_cast<std::size_t>(kToolParameters) * kTextLength, ' ');
    // Parameters are numbered from 1 as in the tool file, the vector from 0: p(19) is values[18].
    // There is no range check, so a number must lie in 1 to kToolParameters.
    auto p = [&values](int i) -> float& { return values[static_cast<std::size_t>(i - 1)]; };
    p(1) = 1.0f;                                       // a valid set
    p(2) = static_cast<float>(n);                      // tool number
    p(3) = static_cast<float>(cutter.parameter3());   // corner radius r
    p(4) = static_cast<float>(cutter.parameter4());   // radius R (0 for a ball end)
    p(9) = 0.05f;                                      // least gap of listed levels
    p(10) = 0.0f;                                      // radial allowance
    p(19) = static_cast<float>(zone_spec.step);             // level step
    // The roughing settings an installation keeps for all its tools: the
    // bound of the spiral's loop diameter (20: loops as wide as the tool up
    // to R 10), the bound of the passes' corner rounding and what a closed
    // pocket needs beyond three loop radii to get a spiral entry.
    p(58) = kPocketEntryMargin;
    p(103) = kLoopDiameterBound;
    p(104) = kCornerRoundingBound;
    // wrpar gets a copy because it reports through the array: a first value of 0 afterwards means
    // failure. That works since p(1) was set to 1. The values themselves stay intact for the
    // second file and the comparison below.
    std::vector<float> copy = values;
    wrpar(n, copy.data(), texts.data(), kTextLength);
    if (copy[0] == 0.0f) {
        error = "cannot write " + tool_path(n, ".par");
        return false;
    }
    log += "wrote " + tool_path(n, ".par") + "\n";
    copy = values;
    wrparc(copy.data(), texts.data(), kTextLength);
    float check[kToolParameters];
    std::vector<char> check_texts(texts.size(), ' ');
    // Success of the second file is judged by reading it back: the set must be marked valid, and
    // corner radius and step must return exactly. check[2] and check[18] are parameters 3 and 19.
    rdparc(check, check_texts.data(), kTextLength);
    if (check[0] == 0.0f || check[2] != p(3) || check[18] != p(19)) {
        error = "cannot write " + tool_path(0, ".par");
        return false;
    }
    log += "wrote " + tool_path(0, ".par") + " (p3 " + fmt(p(3)) + ", p4 " + fmt(p(4)) + ", step " +
           fmt(p(19)) + ")\n";

    // The tool's Z max, above the highest tool centre: its file and code 41.
    float zs = static_cast<float>(box.zmax + cutter.parameter3()) + kZmaxClearance;
    int unit = free_unit();
    int status = 0;
    std::string zma = tool_path(n, ".zma");
    opensq(unit, zma, kOpenWrite, status);
    if (status != kOpensqOk) {
        error = "cannot write " + zma;
        return false;
    }
    rt::write_list(unit, zs);
    (void)rt::close(unit);
    // The number goes in as 0 and must come back positive; zero or a negative value is reported as
    // the store's status. The zone.inf record further down follows the same rule.
    int rec = 0;
    if (zone_spec.zmax_record) {
        char text[kZmaxText];
        rt::write_list(rt::InternalOut{text, sizeof text}, zs, "   outil.zma");
        toolinf_put(n, rec, kZmaxCode, text, kZmaxText);
        if (rec <= 0) {
            error = "cannot store the Z max in " + toolinf_path(n) + " (status " + std::to_string(rec) + ")";
            return false;
        }
        log += "wrote " + zma + " and " + toolinf_path(n) + " code 41 (Z max " + fmt(zs) + ")\n";
    } else {
        log += "wrote " + zma + " (Z max " + fmt(zs) + ", no code 41)\n";
    }

    // The tool's level file, when rows are given.
    if (!zone_spec.levels.empty()) {
        std::string niv = tool_path(n, ".niv");
        unit = free_unit();
        opensq(unit, niv, kOpenWrite, status);
        if (status != kOpensqOk) {
            error = "cannot write " + niv;
            return false;
        }
        std::istringstream rows(zone_spec.levels);
        std::string row;
        int count = 0;
        // Rows are divided at the semicolons: "10 5 1;5 0 1" writes two records, and a semicolon
        // after the last row adds none. valid_levels has already refused rows that are not three
        // numbers, so the values are taken here without a test.
        while (std::getline(rows, row, ';')) {
            std::istringstream v(row);
            float a = 0, b = 0, d = 0;
            v >> a >> b >> d;
            rt::write_list(unit, a, b, d);
            ++count;
        }
        (void)rt::close(unit);
        log += "wrote " + niv + ": " + std::to_string(count) + " rows\n";
    }

    // zone.inf: the zone's scale.
    rec = 0;
    // The stored scale is 1 whatever zone_spec.scale says: that factor goes into the geometry of
    // an analytic part in load_part, so recording it here as well would state it twice.
    zone_put_ec(rec, 1.0f);
    if (rec <= 0) {
        error = "cannot write " + zone_inf_path() + " (status " + std::to_string(rec) + ")";
        return false;
    }
    log += "wrote " + zone_inf_path() + " (scale 1)\n";

    // The tool's frame file: the identity (the part is given in the
    // machine's axes).
    float view[38] = {};
    Matrix4 id;
    mat_identity(id);
    std::memcpy(view, id.m, sizeof id.m);
    std::memcpy(view + 16, id.m, sizeof id.m);
    std::string mul = tool_path(n, ".mul");
    if (view_file_write(mul, view) != 0) {
        error = "cannot write " + mul;
        return false;
    }
    log += "wrote " + mul + "\n";
    return true;
}

// ------------------------------------------------------------ part base
void face_box(const Face& f, float box[6]) {
    // Minima start high and maxima low, so the first point sets all six values. The order is x
    // min, x max, y min, y max, z min, z max. Polylines, triangles and grid points all count; a
    // face with none of them would keep these inverted limits.
    float b[6] = {1e30f, -1e30f, 1e30f, -1e30f, 1e30f, -1e30f};
    auto grow = [&b](const Vec3& v) {
        b[0] = std::min(b[0], static_cast<float>(v.x));
        b[1] = std::max(b[1], static_cast<float>(v.x));
        b[2] = std::min(b[2], static_cast<float>(v.y));
        b[3] = std::max(b[3], static_cast<float>(v.y));
        b[4] = std::min(b[4], static_cast<float>(v.z));
        b[5] = std::max(b[5], static_cast<float>(v.z));
    };
    for (const auto& line : f.polylines)
        for (const Vec3& v : line) grow(v);
    for (const Triangle& t : f.triangles)
        for (const Vec3& v : t.v) grow(v);
    for (const Vec3& v : f.grid) grow(v);
    std::memcpy(box, b, sizeof b);
}

// A grid patch too large for the readers becomes triangles.
void grid_to_triangles(Face& f) {
    // A grid's points are stored row by row with u running fastest. Each cell is cut along the
    // diagonal from a to c, and both halves keep the same sense of rotation. A grid of 201 x 201
    // points has 200 x 200 cells and becomes 80000 triangles.
    for (int j = 0; j + 1 < f.grid_nv; ++j)
        for (int i = 0; i + 1 < f.grid_nu; ++i) {
            const Vec3& a = f.grid[j * f.grid_nu + i];
            const Vec3& b = f.grid[j * f.grid_nu + i + 1];
            const Vec3& c = f.grid[(j + 1) * f.grid_nu + i + 1];
            const Vec3& d = f.grid[(j + 1) * f.grid_nu + i];
            f.triangles.push_back({{a, b, c}});
            f.triangles.push_back({{a, c, d}});
        }
    // An empty grid is what sends the face down the triangle branch in write_part_base; left
    // filled, the surface would be written twice.
    f.grid.clear();
    f.grid_nu = f.grid_nv = 0;
}

bool write_part_base(const Part& part, std::string& log, std::string& error) {
    // The directory comes from the environment, so enter_zone has to run first; without the
    // variable the base is looked for in the current directory.
    std::string zone = get_variable("KMRZONE") ? get_variable("KMRZONE") : ".";
    // clear_zone does not touch the part base, so an earlier one is removed here before the new
    // one is created.
    for (const char* name : {"basepart.bas", "basevisu.bas", "baseusib.bas", "baseusis.bas", "baseface.bas",
                             "basedim.bas"}) {
        std::string p = zone + "/" + name;
        if (sys::exists(p.c_str()) && sys::remove_file(p.c_str()) != 0) {
            error = "cannot replace '" + p + "'";
            return false;
        }
    }
    std::vector<Face> faces = part.faces(kPartBaseChord);
    bsmode(2);
    int status = 0;
    bsopen(status);
    bsopenv(status);
    bsopenf(status);
    if (status != 0) {
        error = "cannot create the part base in '" + zone + "' (status " + std::to_string(status) + ")";
        return false;
    }
    bsmode(3);
    int flats = 0;
    std::size_t patches = 0;
    // The boxes wait here with their entity numbers and are written after the chains have been
    // saved.
    std::vector<std::pair<int, std::vector<float>>> boxes;
    for (Face& f : faces) {
        // This has to come before the patches are written: either side above 200 points is enough
        // to turn the whole grid into triangles, which are then split into groups.
        if (f.grid_nu > kGridPatchMax || f.grid_nv > kGridPatchMax) grid_to_triangles(f);
        int n = 0;
        bsadd(1, n, status);
        if (status != 0) {
            error = "cannot add an entity to the part base (status " + std::to_string(status) + ")";
            return false;
        }
        bsset3(n, 1, status);
        // Display polylines, broken by a break record.
        bslinkv(n, status);
        bool first = true;
        for (const auto& line : f.polylines) {
            // The break goes between two polylines, never before the first or after the last:
            // three polylines get two breaks.
            if (!first) bsaddv(kChainBreak, kChainBreak, kChainBreak);
            first = false;
            for (const Vec3& v : line) bsaddv(static_cast<float>(v.x), static_cast<float>(v.y), static_cast<float>(v.z));
        }
        // Face patches: one grid patch, or point groups of closed triangles.
        bslinkf(n, status);
        if (!f.grid.empty()) {
            // A grid patch is a row with type 1, a row with its two sizes, then the points: 4 x 3
            // points take 2 + 12 = 14 rows.
            bsaddf(1, 0, 0);
            bsaddf(static_cast<float>(f.grid_nu), static_cast<float>(f.grid_nv), 0);
            for (const Vec3& v : f.grid) bsaddf(static_cast<float>(v.x), static_cast<float>(v.y), static_cast<float>(v.z));
            ++patches;
        }
        // Large faces are cut into several groups: 80000 triangles give groups starting at 0,
        // 39000 and 78000, the last with 2000 triangles. A face without triangles writes no group.
        for (std::size_t k = 0; k < f.triangles.size(); k += kTrianglesPerPatch) {
            bsaddf(2, 0, 0);
            std::size_t end = std::min(f.triangles.size(), k + kTrianglesPerPatch);
            for (std::size_t t = k; t < end; ++t) {
                bsaddf(4, 0, 0);
                // The index runs over 0, 1, 2, 0, so the first corner is repeated and the outline
                // closes. The row before it announces these four points, and a row of zeros ends
                // the group after the last triangle.
                for (int c = 0; c < 4; ++c) {
                    const Vec3& v = f.triangles[t].v[c % 3];
                    bsaddf(static_cast<float>(v.x), static_cast<float>(v.y), static_cast<float>(v.z));
                }
            }
            bsaddf(0, 0, 0);
            ++patches;
        }
        float box[6];
        face_box(f, box);
        boxes.push_back({n, std::vector<float>(box, box + 6)});
        if (f.flat) ++flats;
    }
    // The last chains' end records, then the counts into record 1.
    bsaddv(kChainEnd, kChainEnd, kChainEnd);
    bsaddf(kChainEnd, kChainEnd, kChainEnd);
    bssavev();
    bssavef();
    for (const auto& b : boxes) {
        bswritedim(b.first, b.second.data(), status);
        if (status != 0) {
            error = "cannot write the entity boxes (status " + std::to_string(status) + ")";
            return false;
        }
    }
    bscloseall();
    log += "wrote the part base in " + zone + ": " + std::to_string(faces.size()) + " faces (" +
           std::to_string(flats) + " flat), " + std::to_string(patches) + " face patches\n";
    return true;
}

// ------------------------------------------------------------- sections
// One direction's sections: usi.x holds the columns (fixed x, points along
// y), usi.y the rows. Interior points of a run of equal heights are left
// out, so a flat stretch shows as one long segment.
bool write_sections(const std::vector<double>& tip, const GridSpec& g, double centre, int flag,
                    const std::string& name, std::string& log, std::string& error) {
    int unit = free_unit();
    int status = 0;
    open_unformatted(unit, name, kOpenWrite, status);
    // Raw records have no conversion, so the types fix the file's layout: a 4-byte float for the
    // pitch, then a 4-byte integer for the direction. The casts must stay.
    rt::write_raw(unit, static_cast<float>(g.pitch), static_cast<std::int32_t>(flag));
    // Flag 0 makes the columns, any other value the rows. On a grid with nx 3 and ny 2, usi.x gets
    // 3 sections over 2 points and usi.y gets 2 sections over 3 points.
    int sections = flag == 0 ? g.nx : g.ny;
    int along = flag == 0 ? g.ny : g.nx;
    std::size_t points = 0;
    std::vector<float> u(static_cast<std::size_t>(along)), z(static_cast<std::size_t>(along));
    for (int s = 0; s < sections; ++s) {
        float c = static_cast<float>(flag == 0 ? g.x(s) : g.y(s));
        rt::write_raw(unit, c);
        for (int k = 0; k < along; ++k) {
            // The heights lie row by row with x running fastest, so both directions reach the same
            // node: with nx 10, column 3 at point 2 and row 2 at point 3 both give index 23.
            std::size_t idx = flag == 0 ? static_cast<std::size_t>(k) * g.nx + s : static_cast<std::size_t>(s) * g.nx + k;
            double h = tip[idx];
            u[k] = static_cast<float>(flag == 0 ? g.y(k) : g.x(k));
            // The grid holds heights of the tool's tip; adding the centre's offset gives the tool
            // centre. A node without material gets the marker, to which no offset may be added.
            z[k] = h >= kNoMaterial ? kSectionEnd : static_cast<float>(h + centre);
        }
        for (int k = 0; k < along; ++k) {
            // A point is dropped only if both neighbours are level with it, so the points on
            // either side of a step remain. Heights 5 5 5 5 8 leave the first 5, the last 5 and
            // the 8. The first and last points are always kept, which also keeps k - 1 and k + 1
            // in range. Stretches without material shrink the same way, as their markers are
            // equal.
            bool interior = k > 0 && k + 1 < along && std::fabs(z[k] - z[k - 1]) <= kFlatRun &&
                            std::fabs(z[k + 1] - z[k]) <= kFlatRun;
            if (interior) continue;
            rt::write_raw(unit, u[k], z[k]);
            ++points;
        }
        rt::write_raw(unit, kSectionEnd, kSectionEnd);
    }
    if (rt::close(rt::checked(unit)) != rt::kOk) {
        error = "cannot write " + name;
        return false;
    }
    log += "wrote " + name + ": " + std::to_string(sections) + " sections, " + std::to_string(points) + " points\n";
    return true;
}

bool valid_levels(const std::string& levels) {
    if (levels.empty()) return true;
    std::istringstream rows(levels);
    std::string row;
    while (std::getline(rows, row, ';')) {
        std::istringstream v(row);
        double a, b, d;
        std::string rest;
        // The second read looks for anything left after the third number: "10 5" and "10 5 1 7"
        // are both refused. A semicolon at the very end passes, an empty row between two others
        // does not.
        if (!(v >> a >> b >> d) || (v >> rest)) return false;
    }
    return true;
}

// The caller must pass an empty error text, since the result is read from it. The first broken
// rule is the one reported. Conditions are written as !(x > 0) rather than x <= 0 so that a value
// that is not a number is refused as well. The corner is tested for a bull-nose alone, because
// make_zone sets it for the other tools.
bool valid_spec(const ZoneSpec& zone_spec, std::string& error) {
    if (zone_spec.zone.empty()) error = "no work zone given (--zone DIR)";
    else if (zone_spec.zone.find_first_of("$?") != std::string::npos)
        error = "the work zone's name must not hold \"$\" or \"?\": the package expands them in every file name";
    else if (zone_spec.part.empty()) error = "no part given (--part boss|hemisphere|wall|plate|FILE.stl)";
    else if (!(zone_spec.radius > 0) || zone_spec.radius > 1000) error = "the tool radius must lie above 0 and at most 1000";
    else if (zone_spec.tool == CutterKind::Bull && !(zone_spec.corner > 0 && zone_spec.corner < zone_spec.radius))
        error = "a bull-nose needs a corner radius above 0 and below the radius (--corner)";
    else if (!(zone_spec.pitch >= kMinPitch)) error = "the pitch must be at least " + fmt(kMinPitch);
    else if (!(zone_spec.step >= kMinStep)) error = "the level step must be at least " + fmt(kMinStep);
    else if (zone_spec.tool_number < 1 || zone_spec.tool_number > 9999) error = "the tool number must lie in 1 to 9999";
    else if (!(zone_spec.scale > 0) || zone_spec.scale > 100) error = "the scale must lie above 0 and at most 100";
    else if (!(zone_spec.margin >= 0) || zone_spec.margin > 1000) error = "the margin must lie in 0 to 1000";
    else if (!valid_levels(zone_spec.levels)) error = "--levels takes rows of three numbers \"a b d\" divided by \";\"";
    return error.empty();
}

}  // namespace

GridSpec zone_grid(const Part& part, const ZoneSpec& zone_spec) {
    // The margin widens the box on all four sides in x and y and leaves the heights alone: a part
    // of 100 x 60 with a margin of 10 is covered by a grid over 120 x 80.
    Box b = part.box();
    b.xmin -= zone_spec.margin;
    b.xmax += zone_spec.margin;
    b.ymin -= zone_spec.margin;
    b.ymax += zone_spec.margin;
    return grid_over(b, zone_spec.pitch);
}

// Analytic names are tried first, so a file with such a name is not looked for. Otherwise the name
// must end in .stl or .STL, in one case throughout, with something before it. The scale applies to
// analytic parts; the triangles of a file are taken as read. A null result means that no part
// could be loaded.
std::unique_ptr<Part> load_part(const std::string& name, std::string& error, double scale) {
    if (is_analytic_part_name(name)) return make_analytic_part(name, scale);
    if (name.size() > 4 && (name.compare(name.size() - 4, 4, ".stl") == 0 || name.compare(name.size() - 4, 4, ".STL") == 0)) {
        auto triangles = read_stl(name, error);
        if (triangles.empty()) return nullptr;
        return std::make_unique<MeshPart>(std::move(triangles), name);
    }
    error = "unknown part '" + name + "' (boss, hemisphere, wall, plate or an .stl file)";
    return nullptr;
}

bool make_zone(const ZoneSpec& in, std::string& log, std::string& error) {
    // Worked on as a copy, since the corner and the part's path are changed below and the caller's
    // specification must stay as it was.
    ZoneSpec zone_spec = in;
    if (!valid_spec(zone_spec, error)) return false;
    // The corner follows from the tool unless it is a bull-nose: the radius for a ball end, 0 for
    // a flat one. This comes before the cutter is built and samplezone.cfg is written, so both see
    // the same value.
    if (zone_spec.tool != CutterKind::Bull) zone_spec.corner = zone_spec.tool == CutterKind::Ball ? zone_spec.radius : 0.0;
    auto part = load_part(zone_spec.part, error, zone_spec.scale);
    if (!part) return false;
    // The later sub-commands find the STL file from anywhere.
    if (!is_analytic_part_name(zone_spec.part)) zone_spec.part = absolute(zone_spec.part);
    Box box = part->box();
    GridSpec grid = zone_grid(*part, zone_spec);
    // The last check that needs no disk. It stands before clear_zone, so a specification refused
    // up to here leaves an earlier zone untouched.
    if (grid.nx > kMaxSections || grid.ny > kMaxSections) {
        error = "the part's box at pitch " + fmt(zone_spec.pitch) + " gives " + std::to_string(grid.nx) + " x " +
                std::to_string(grid.ny) + " sections; at most " + std::to_string(kMaxSections) + " per direction";
        return false;
    }
    if (make_dirs(absolute(zone_spec.zone).c_str()) != 0) {
        error = "cannot create the work zone '" + zone_spec.zone + "'";
        return false;
    }
    if (!clear_zone(zone_spec, error)) return false;
    // Everything after this finds its files through the environment or in the directories made
    // next, so the order matters: variables, then directories, then the tool's files, the part
    // base and the sections.
    if (!enter_zone(zone_spec.zone, error)) return false;
    if (!write_environment(zone_spec, log, error)) return false;
    Cutter cutter = Cutter::of_kind(zone_spec.tool, zone_spec.radius, zone_spec.corner);
    if (!write_tool_files(zone_spec, cutter, box, log, error)) return false;
    if (!write_part_base(*part, log, error)) return false;
    // The grid is computed once and written in both directions, so usi.x and usi.y agree at their
    // common nodes.
    std::vector<double> tip = drop_grid(*part, cutter, grid);
    std::string tmp = zone_tmp_dir(zone_spec.zone);
    if (!write_sections(tip, grid, cutter.parameter3(), 0, tmp + "/usi.x", log, error)) return false;
    if (!write_sections(tip, grid, cutter.parameter3(), 1, tmp + "/usi.y", log, error)) return false;
    return true;
}

// An unknown name returns false and leaves the specification alone. A known one replaces it
// completely, zone and tool number included, so a caller's own settings belong after this call.
bool sample_spec(std::string_view name, ZoneSpec& zone_spec) {
    struct Preset {
        const char* name;
        CutterKind tool;
        double radius, corner, pitch, step;
        bool residual;
    };
    static const Preset presets[] = {
        {"boss", CutterKind::Flat, 5, 0, 1, 3, false},
        {"hemisphere", CutterKind::Ball, 6, 6, 1, 2.5, false},
        {"wall", CutterKind::Bull, 4, 1, 0.5, 2, true},  // with loose points for the bridging
    };
    for (const Preset& p : presets) {
        if (name != p.name) continue;
        zone_spec = ZoneSpec{};
        zone_spec.part = p.name;
        zone_spec.tool = p.tool;
        zone_spec.radius = p.radius;
        zone_spec.corner = p.corner;
        zone_spec.pitch = p.pitch;
        zone_spec.step = p.step;
        zone_spec.residual_points = p.residual;
        return true;
    }
    return false;
}

bool read_zone_spec(const std::string& zone, ZoneSpec& zone_spec, std::string& error) {
    std::string path = absolute(zone) + "/samplezone.cfg";
    std::ifstream in(path);
    if (!in) {
        error = "no samplezone.cfg in '" + zone + "': make the zone with samplezone make first";
        return false;
    }
    zone_spec = ZoneSpec{};
    // The zone is taken from the argument and not from the file, so a directory that was moved can
    // still be read.
    zone_spec.zone = zone;
    std::string key;
    // Counts the keys that must be there: part, tool, radius, corner, pitch, step, number and
    // residual. The others, levels, zmax-record, scale and margin, may be missing and then keep
    // the defaults of ZoneSpec.
    int seen = 0;
    while (in >> key) {
        std::string value;
        // The value is the rest of the line, so a part's path with blanks and the level rows stay
        // whole. An unknown key is passed over together with its value.
        std::getline(in >> std::ws, value);
        std::istringstream v(value);
        if (key == "part") zone_spec.part = value, ++seen;
        else if (key == "tool") {
            if (value == "flat") zone_spec.tool = CutterKind::Flat;
            else if (value == "ball") zone_spec.tool = CutterKind::Ball;
            else if (value == "bull") zone_spec.tool = CutterKind::Bull;
            else {
                error = path + ": unknown tool '" + value + "'";
                return false;
            }
            ++seen;
        } else if (key == "radius") v >> zone_spec.radius, ++seen;
        else if (key == "corner") v >> zone_spec.corner, ++seen;
        else if (key == "pitch") v >> zone_spec.pitch, ++seen;
        else if (key == "step") v >> zone_spec.step, ++seen;
        else if (key == "number") v >> zone_spec.tool_number, ++seen;
        else if (key == "levels") zone_spec.levels = value;
        else if (key == "zmax-record") zone_spec.zmax_record = value != "0";
        else if (key == "scale") v >> zone_spec.scale;
        else if (key == "margin") v >> zone_spec.margin;
        else if (key == "residual") {
            int r = 0;
            v >> r;
            zone_spec.residual_points = r != 0;
            ++seen;
        }
    }
    if (seen != 8) {
        error = path + " is incomplete: make the zone again";
        return false;
    }
    // The file is plain text and may have been edited by hand, so its values go through the same
    // rules as a new specification.
    return valid_spec(zone_spec, error);
}

}  // namespace samplezone
