/*
 * Builds a work zone inside a temporary directory and brings it to the point where a given stage
 * can run. The constructor has samplezone make the zone, parses its zone.env into env_, then
 * passes the earlier steps through run(), which reuses that environment. The first failure fills
 * error_ and ends the construction, so ready() has to be checked before the zone is used. The byte
 * helpers build 32-bit values for patch_file to lay over a zone's files.
 */
#include "tests/support/stage_zone.h"

#include <cstring>
#include <fstream>

namespace kmrtest {

std::vector<std::string> zone_environment(const std::string& zone) {
    std::vector<std::string> env{"PATH=/usr/bin:/bin"};
    std::ifstream in(zone + "/zone.env");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("export ", 0) != 0) continue;
        std::string assignment = line.substr(7);
        // Only the first '=' splits, so export A='b=c' gives A=b=c.
        const std::size_t eq = assignment.find('=');
        if (eq == std::string::npos) continue;
        std::string value = assignment.substr(eq + 1);
        // The size test keeps a lone quote from counting as both the opening and the closing one.
        if (value.size() >= 2 && value.front() == '\'' && value.back() == '\'')
            value = value.substr(1, value.size() - 2);
        env.push_back(assignment.substr(0, eq) + "=" + value);
    }
    return env;
}

StageZone::StageZone(const std::string& build, const std::vector<std::string>& make_args, const std::string& stage)
    : dir_("kmr-stage-"), build_(build), zone_(dir_.file("zone")) {
    std::vector<std::string> args{"make"};
    args.insert(args.end(), make_args.begin(), make_args.end());
    args.push_back("--zone");
    args.push_back(zone_);
    // Runs with PATH alone, since zone.env is read only after this step has succeeded.
    const RunResult made =
        run_program(build_ + "/tools/samplezone/samplezone", args, dir_.path(), {"PATH=/usr/bin:/bin"});
    if (made.status != 0) {
        error_ = "samplezone make: status " + std::to_string(made.status) + "\n" + made.output;
        return;
    }
    env_ = zone_environment(zone_);
    // The main job's road; a stage runs after the steps before its place.
    const std::vector<std::pair<std::string, std::vector<std::string>>> road{
        {"chain/levels/qmt98a", {}},
        {"tools/samplezone/samplezone", {"pieces", "--zone", zone_}},
        {"chain/pockets/qmt98b", {}},
        {"chain/passes/qmt98c", {}},
        {"tools/curvereader/curvereader", {tmp("qmt.bin"), "--res", "1"}}};
    // The count of leading road entries to run: qmt98b gives 2, so qmt98a and the pieces step. Any
    // name other than the three, collcheck included, runs all five.
    const std::size_t steps = stage == "qmt98a" ? 0 : stage == "qmt98b" ? 2 : stage == "qmt98c" ? 3 : road.size();
    for (std::size_t k = 0; k < steps; ++k) {
        const RunResult r = run(road[k].first, road[k].second, 600);
        // An erreur.tmp in the zone's tmp directory counts as a failure even when the status is 0.
        if (r.status != 0 || std::ifstream(tmp("erreur.tmp"))) {
            error_ = road[k].first + ": status " + std::to_string(r.status) + "\n" + r.output;
            return;
        }
    }
}

RunResult StageZone::run(const std::string& program, const std::vector<std::string>& args, int timeout_s) const {
    return run_program(build_ + "/" + program, args, zone_, env_, timeout_s);
}

namespace {

template <class T>
std::string le_bytes(std::initializer_list<T> values) {
    static_assert(sizeof(T) == 4, "32-bit values");
    std::string b;
    for (T v : values) {
        std::uint32_t u = 0;
        std::memcpy(&u, &v, 4);
        // Shifting puts the low byte first whatever the host's byte order: 1.0f, bits 0x3F800000,
        // becomes 00 00 80 3F.
        for (int k = 0; k < 4; ++k) b += static_cast<char>((u >> (8 * k)) & 0xFF);
    }
    return b;
}

} // namespace

std::string le_ints(std::initializer_list<std::int32_t> values) { return le_bytes(values); }
std::string le_floats(std::initializer_list<float> values) { return le_bytes(values); }

void patch_file(const std::string& path, long offset, const std::string& bytes) {
    // Opening with in as well as out keeps the existing content; out alone would truncate the
    // file.
    std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(offset);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

} // namespace kmrtest
