// Shared help of the stage fuzz targets: sample work zones brought up to a
// stage of the roughing chain, and the copy of one of them that each input
// runs the stage's real road in.
//
// The seed program of a stage target makes the zones once, at build time:
// "samplezone make ..." with the zone's arguments, then the programs before
// the stage (qmt98a, samplezone pieces, qmt98b, qmt98c, the curve reader's
// point list) as processes of the fuzz build, each in the zone with the
// zone's environment. The zones stay in <build>/fuzz/zones/<target>/<k>.
//
// A target's input is one byte choosing the zone, then the stage's input
// files packed (fuzz_support.h, unpack_files); an empty piece stands for a
// missing file. Each run starts from a fresh copy of the zone in the work
// directory (the stage deletes and writes files there), with the fuzzed
// files written over the zone's own.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "platform/recio.h"
#include "platform/sys.h"

namespace kmrfuzz {

struct SampleZone {
    std::vector<std::string> make_args; // after "samplezone make", without --zone
};

// The "export NAME='value'" lines of a zone's zone.env.
inline std::vector<std::pair<std::string, std::string>> zone_variables(const std::string& zone) {
    std::vector<std::pair<std::string, std::string>> vars;
    std::ifstream in(zone + "/zone.env");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("export ", 0) != 0) continue;
        const std::string assignment = line.substr(7);
        const std::size_t eq = assignment.find('=');
        if (eq == std::string::npos) continue;
        std::string value = assignment.substr(eq + 1);
        if (value.size() >= 2 && value.front() == '\'' && value.back() == '\'')
            value = value.substr(1, value.size() - 2);
        vars.emplace_back(assignment.substr(0, eq), value);
    }
    return vars;
}

inline std::string quoted(const std::string& s) { return "'" + s + "'"; }

// Seed programs: makes the zone `dir` and runs the programs of `build`
// before `stage` ("qmt98b", "qmt98c" or "collcheck") in it; false, with a
// message on standard error, when a step failed.
inline bool make_stage_zone(const std::string& build, const std::string& dir, const SampleZone& zone,
                            const std::string& stage) {
    std::error_code ec;
    fs::remove_all(dir, ec);
    fs::create_directories(fs::path(dir).parent_path(), ec);
    std::string make = quoted(build + "/tools/samplezone/samplezone") + " make";
    for (const std::string& a : zone.make_args) make += " " + quoted(a);
    make += " --zone " + quoted(dir) + " >/dev/null";
    std::vector<std::string> steps{make};
    const std::string in_zone = "cd " + quoted(dir) + " && . ./zone.env && ";
    auto program = [&](const std::string& p) { return in_zone + quoted(build + "/" + p); };
    steps.push_back(program("chain/levels/qmt98a") + " >/dev/null");
    steps.push_back(program("tools/samplezone/samplezone") + " pieces --zone " + quoted(dir) + " >/dev/null");
    if (stage != "qmt98b") steps.push_back(program("chain/pockets/qmt98b") + " >/dev/null");
    if (stage == "collcheck") {
        steps.push_back(program("chain/passes/qmt98c") + " >/dev/null");
        steps.push_back(program("tools/curvereader/curvereader") + " \"$TMP/qmt.bin\" --res 1 >/dev/null");
        // The point list's first 300 records (of 38 bytes) keep each run short.
        steps.push_back("cd " + quoted(dir) + " && truncate -s 11400 outil1.res");
    }
    for (const std::string& step : steps) {
        const std::string command = "ASAN_OPTIONS=detect_leaks=0 bash -c " + quoted(step);
        if (std::system(command.c_str()) != 0 || fs::exists(dir + "/tmp/erreur.tmp")) {
            std::fprintf(stderr, "stage zone %s: failed: %s\n", dir.c_str(), step.c_str());
            return false;
        }
    }
    return true;
}

// Seed programs: the seed of zone k with the stage's input files of `dir`.
inline void put_zone_seed(const char* corpus, const std::string& name, int k, const std::string& dir,
                          const std::vector<std::string>& files) {
    std::vector<std::string> contents;
    for (const std::string& f : files) contents.push_back(read_whole(dir + "/" + f));
    put_seed(corpus, name, std::string(1, static_cast<char>(k)) + pack_files(contents));
}

// The sample zones of the stage targets: the boss with a flat end, the
// hemisphere with a ball end, the wall with a bull-nose and residual levels.
inline std::vector<SampleZone> chain_sample_zones() {
    return {
        {{"--part", "boss", "--tool", "flat", "--radius", "5", "--pitch", "4", "--step", "4"}},
        {{"--part", "hemisphere", "--tool", "ball", "--radius", "6", "--pitch", "4", "--step", "5"}},
        {{"--part", "wall", "--tool", "bull", "--radius", "4", "--corner", "1", "--pitch", "2", "--step", "4",
          "--residual"}},
    };
}

// A stage target's seed program: makes the sample zones of `target` in
// `zones` with the programs of `build` and writes one seed per zone with
// the stage's input files; the program's exit status.
inline int write_stage_seeds(int argc, char** argv, const std::string& build, const std::string& zones,
                             const std::string& stage, const std::vector<std::string>& inputs) {
    if (argc < 2) return 2;
    const std::vector<SampleZone> samples = chain_sample_zones();
    for (std::size_t k = 0; k < samples.size(); ++k) {
        const std::string dir = zones + "/" + std::to_string(k);
        if (!make_stage_zone(build, dir, samples[k], stage)) return 1;
        put_zone_seed(argv[1], "zone" + std::to_string(k), static_cast<int>(k), dir, inputs);
    }
    return 0;
}

// Files of the zone copy whose names end in `suffix` (lock files, say).
inline std::vector<std::string> files_ending(const std::string& dir, const std::string& suffix) {
    std::vector<std::string> found;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.size() >= suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
            found.push_back(it->path().string());
    }
    return found;
}

// Closes every unit of the runtime still connected, as the program's end
// closes them.
inline void close_units() {
    for (int u = 1; u < 100; ++u)
        if (rt::is_connected(u)) (void)rt::close(rt::checked(u));
}

// Targets: the copy of the zones of `target` made at build time, as "zone"
// in the work directory, with the zone's variables pointing at it.
class StageZoneCopy {
public:
    StageZoneCopy(const std::string& zones, int count) : count_(count) {
        for (int k = 0; k < count; ++k) {
            const std::string base = zones + "/" + std::to_string(k);
            if (!fs::exists(base + "/zone.env")) {
                std::fprintf(stderr, "kmrfuzz: no sample zone %s: build the target's seeds first\n", base.c_str());
                std::abort();
            }
            bases_.push_back(base);
        }
        root_ = path("zone");
        for (const auto& [name, value] : zone_variables(bases_[0])) {
            std::string v = value;
            if (v.rfind(bases_[0], 0) == 0) v = root_ + v.substr(bases_[0].size());
            (void)sys::set_env(name.c_str(), v.c_str());
        }
    }

    // A fresh copy of the zone chosen by the input's first byte, with the
    // input's pieces written as `files` (relative to the zone); false when
    // the input is empty.
    bool prepare(const std::uint8_t* data, std::size_t size, const std::vector<std::string>& files) {
        if (size == 0) return false;
        const std::string& base = bases_[data[0] % count_];
        std::error_code ec;
        fs::remove_all(root_, ec);
        fs::copy(base, root_, fs::copy_options::recursive, ec);
        if (ec) {
            std::fprintf(stderr, "kmrfuzz: cannot copy %s: %s\n", base.c_str(), ec.message().c_str());
            std::abort();
        }
        const std::vector<std::string> pieces = unpack_files(data + 1, size - 1, files.size());
        for (std::size_t i = 0; i < files.size(); ++i) {
            const std::string p = root_ + "/" + files[i];
            if (pieces[i].empty()) std::remove(p.c_str());
            else write_whole(p, pieces[i]);
        }
        return true;
    }

    // Runs the stage's road inside kmrfuzz::run (the zone its only input),
    // then fails on a lock file left anywhere in the zone; true when the
    // road returned (the stage ended as a success), false after a stop.
    template <class Road, class Tidy>
    bool run_stage(Road&& road, Tidy&& tidy) {
        bool returned = false;
        run(
            {"zone"},
            [&] {
                road();
                returned = true;
            },
            tidy);
        for (const std::string& lock : files_ending(root_, ".lck")) leftover("the lock " + lock);
        return returned;
    }

    const std::string& root() const { return root_; }
    std::string file(const std::string& name) const { return root_ + "/" + name; }

private:
    int count_;
    std::vector<std::string> bases_;
    std::string root_;
};

// A success over outputs that are missing, truncated or not finite.
[[noreturn]] inline void false_success(const std::string& what) {
    std::fprintf(stderr, "kmrfuzz: the stage ended as a success, but %s\n", what.c_str());
    std::fflush(stderr);
    std::abort();
}

} // namespace kmrfuzz
