// samplezone: makes sample work zones for the roughing chain.
//
//   samplezone make --part <boss|hemisphere|wall|plate|FILE.stl> --tool <flat|ball|bull>
//                   --radius R [--corner r] [--pitch P] [--step S] [--number N]
//                   [--residual] [--levels "a b d;..."] [--zmax-file-only] [--scale S]
//                   [--margin M] --zone DIR
//   samplezone sample <boss|hemisphere|wall> --zone DIR
//   samplezone pieces --zone DIR
//   samplezone stl --part <boss|hemisphere|wall|plate> --chord C [--scale S] [--ascii] --out FILE
//   samplezone drop --part P --tool T --radius R [--corner r] --at X,Y
//
// Exit status 0 on success, 1 when the work could not be done, 2 for a
// command line that cannot be understood.
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "tools/samplezone/internal.h"
#include "tools/samplezone/samplezone.h"

namespace {

using samplezone::CutterKind;

// Turns a command line into calls of the samplezone library and their outcome into text and an
// exit status. main picks the sub-command and hands the remaining arguments to parse, which sorts
// them into an Options; the matching run_ function refuses unknown options, asks for the required
// ones, converts the numbers and only then starts the work. A command line that is refused goes
// through usage, failed work through failure, and both return the status that main passes on.
// Sub-commands that fill a zone print the log even when a later step has failed.
constexpr const char* kUsage =
    "usage: samplezone make --part <boss|hemisphere|wall|plate|FILE.stl> --tool <flat|ball|bull>\n"
    "                       --radius R [--corner r] [--pitch P] [--step S] [--number N]\n"
    "                       [--residual] [--levels \"a b d;...\"] [--zmax-file-only] [--scale S]\n"
    "                       [--margin M] --zone DIR\n"
    "       samplezone sample <boss|hemisphere|wall> --zone DIR\n"
    "       samplezone pieces --zone DIR\n"
    "       samplezone stl --part <boss|hemisphere|wall|plate> --chord C [--scale S] [--ascii] --out FILE\n"
    "       samplezone drop --part P --tool <flat|ball|bull> --radius R [--corner r] --at X,Y\n";

// Prints the reason and the whole usage text to standard error and returns 2, so a caller can
// refuse a command line in one return statement.
int usage(const std::string& why) {
    std::fprintf(stderr, "samplezone: %s\n%s", why.c_str(), kUsage);
    return 2;
}

// Leaves the usage text out, since the command line itself was accepted and only the work failed.
int failure(const std::string& why) {
    std::fprintf(stderr, "samplezone: %s\n", why.c_str());
    return 1;
}

// Options "--name value" (and the flags given) after the sub-command.
struct Options {
    // Keyed by the name without its dashes. A flag is stored with the value "1" and asked for with
    // count; a repeated option keeps its last value.
    std::map<std::string, std::string> values;
    // Arguments without leading double dashes, in the order given, such as the name of a sample.
    std::vector<std::string> words;
    // Stays empty unless an option lacks its value; main tests it before it runs a sub-command.
    std::string error;
};

// Sorts the arguments from index first on into options and words. One flag list serves all
// sub-commands, so whether an option suits the sub-command is left to allowed.
Options parse(int argc, char** argv, int first, const std::vector<std::string>& flags) {
    Options o;
    for (int k = first; k < argc; ++k) {
        std::string a = argv[k];
        // Only a double dash at the start marks an option, so -5 on its own is a word.
        if (a.rfind("--", 0) == 0) {
            std::string name = a.substr(2);
            bool flag = false;
            for (const auto& f : flags) flag = flag || f == name;
            if (flag) {
                o.values[name] = "1";
            } else if (k + 1 < argc) {
                // The next argument is taken as it stands, even when it starts with a dash, so
                // --at -3,4 works. The increment keeps the loop from seeing it again.
                o.values[name] = argv[++k];
            } else {
                o.error = "option " + a + " needs a value";
                return o;
            }
        } else {
            o.words.push_back(a);
        }
    }
    return o;
}

// An absent option returns true and leaves out untouched, so the caller's default stands. Only the
// syntax is checked here; ranges are left to the code that uses the value.
bool number(const Options& o, const std::string& name, double& out, std::string& error) {
    auto it = o.values.find(name);
    if (it == o.values.end()) return true;
    char* end = nullptr;
    double v = std::strtod(it->second.c_str(), &end);
    // Refuses a value without a number at its start and one with text after it: 3mm stops at the
    // first m.
    if (end == it->second.c_str() || *end != '\0') {
        error = "--" + name + " takes a number, not '" + it->second + "'";
        return false;
    }
    out = v;
    return true;
}

// Returns false and leaves kind untouched for any other name; upper and lower case differ.
bool tool_kind(const std::string& text, CutterKind& kind) {
    if (text == "flat") kind = CutterKind::Flat;
    else if (text == "ball") kind = CutterKind::Ball;
    else if (text == "bull") kind = CutterKind::Bull;
    else return false;
    return true;
}

// Compares each given option with the names the sub-command knows. The map is ordered by name, so
// of several unknown options the alphabetically first is reported.
bool allowed(const Options& o, const std::vector<std::string>& names, std::string& error) {
    for (const auto& v : o.values) {
        bool ok = false;
        for (const auto& n : names) ok = ok || n == v.first;
        if (!ok) {
            error = "unknown option --" + v.first;
            return false;
        }
    }
    return true;
}

// Fills a ZoneSpec and hands it to make_zone, which checks the ranges. A missing or malformed
// option ends here with status 2, a value out of range ends in make_zone with status 1.
int run_make(const Options& o) {
    std::string error;
    if (!allowed(o, {"part", "tool", "radius", "corner", "pitch", "step", "number", "residual", "levels", "zmax-file-only", "scale",
                     "margin", "zone"}, error))
        return usage(error);
    if (!o.words.empty()) return usage("unexpected argument '" + o.words[0] + "'");
    samplezone::ZoneSpec zone_spec;
    if (!o.values.count("part") || !o.values.count("tool") || !o.values.count("radius") || !o.values.count("zone"))
        return usage("make needs --part, --tool, --radius and --zone");
    zone_spec.part = o.values.at("part");
    zone_spec.zone = o.values.at("zone");
    if (!tool_kind(o.values.at("tool"), zone_spec.tool)) return usage("unknown tool '" + o.values.at("tool") + "'");
    // number writes a double, so the tool number passes through one. It starts at the spec's
    // default, which stands when --number is absent.
    double number_value = zone_spec.tool_number;
    if (!number(o, "radius", zone_spec.radius, error) || !number(o, "corner", zone_spec.corner, error) ||
        !number(o, "pitch", zone_spec.pitch, error) || !number(o, "step", zone_spec.step, error) ||
        !number(o, "number", number_value, error) || !number(o, "scale", zone_spec.scale, error) ||
        !number(o, "margin", zone_spec.margin, error))
        return usage(error);
    // make_zone sets the corner of flat and ball tools itself, so only a bull-nose has to give
    // one.
    if (zone_spec.tool == CutterKind::Bull && !o.values.count("corner")) return usage("a bull-nose needs --corner");
    zone_spec.tool_number = static_cast<int>(number_value);
    zone_spec.residual_points = o.values.count("residual") != 0;
    // The option works in reverse: giving it turns the record off.
    zone_spec.zmax_record = o.values.count("zmax-file-only") == 0;
    if (o.values.count("levels")) zone_spec.levels = o.values.at("levels");
    std::string log;
    bool ok = samplezone::make_zone(zone_spec, log, error);
    // Printed before the result is looked at, so that the steps done before a failure are shown as
    // well.
    std::fputs(log.c_str(), stdout);
    return ok ? 0 : failure(error);
}

int run_sample(const Options& o) {
    std::string error;
    if (!allowed(o, {"zone"}, error)) return usage(error);
    if (o.words.size() != 1) return usage("sample needs one sample name");
    samplezone::ZoneSpec zone_spec;
    // sample_spec resets the whole spec, so the zone may be set only after it.
    if (!samplezone::sample_spec(o.words[0], zone_spec)) return usage("unknown sample '" + o.words[0] + "'");
    if (!o.values.count("zone")) return usage("sample needs --zone");
    zone_spec.zone = o.values.at("zone");
    std::string log;
    bool ok = samplezone::make_zone(zone_spec, log, error);
    std::fputs(log.c_str(), stdout);
    return ok ? 0 : failure(error);
}

// Takes nothing but the zone's directory; the part and the tool are not options here.
int run_pieces(const Options& o) {
    std::string error;
    if (!allowed(o, {"zone"}, error)) return usage(error);
    if (!o.words.empty()) return usage("unexpected argument '" + o.words[0] + "'");
    if (!o.values.count("zone")) return usage("pieces needs --zone");
    std::string log;
    bool ok = samplezone::make_pieces(o.values.at("zone"), log, error);
    std::fputs(log.c_str(), stdout);
    return ok ? 0 : failure(error);
}

int run_stl(const Options& o) {
    std::string error;
    if (!allowed(o, {"part", "chord", "scale", "ascii", "out"}, error)) return usage(error);
    if (!o.values.count("part") || !o.values.count("chord") || !o.values.count("out"))
        return usage("stl needs --part, --chord and --out");
    double chord = 0, scale = 1;
    if (!number(o, "chord", chord, error) || !number(o, "scale", scale, error)) return usage(error);
    // The negated test also refuses NaN, which strtod accepts as a number.
    if (!(chord > 0)) return usage("--chord must be above 0");
    if (!(scale > 0)) return usage("--scale must be above 0");
    // A null part means that the name is not an analytic one, an STL file included, and counts as
    // a command-line error.
    auto part = samplezone::make_analytic_part(o.values.at("part"), scale);
    if (!part) return usage("stl takes an analytic part (boss, hemisphere, wall, plate)");
    auto triangles = part->tessellate(chord);
    const std::string& out = o.values.at("out");
    if (!samplezone::write_stl(out, triangles, o.values.count("ascii") != 0, error)) return failure(error);
    samplezone::Box b = part->box();
    std::printf("wrote %s: %zu triangles, chord %g, box %g %g %g %g %g %g\n", out.c_str(), triangles.size(), chord,
                b.xmin, b.xmax, b.ymin, b.ymax, b.zmin, b.zmax);
    return 0;
}

// Drops one cutter at one position and needs no work zone. The part is loaded only once the
// options have been read, so a mistyped number is reported before an STL file is opened.
int run_drop(const Options& o) {
    std::string error;
    if (!allowed(o, {"part", "tool", "radius", "corner", "at"}, error)) return usage(error);
    if (!o.values.count("part") || !o.values.count("tool") || !o.values.count("radius") || !o.values.count("at"))
        return usage("drop needs --part, --tool, --radius and --at");
    CutterKind kind;
    if (!tool_kind(o.values.at("tool"), kind)) return usage("unknown tool '" + o.values.at("tool") + "'");
    double radius = 0, corner = 0;
    if (!number(o, "radius", radius, error) || !number(o, "corner", corner, error)) return usage(error);
    double x = 0, y = 0;
    // Both numbers and the comma are needed: 10,5 gives two conversions, 10 alone gives one and is
    // refused.
    if (std::sscanf(o.values.at("at").c_str(), "%lf,%lf", &x, &y) != 2) return usage("--at takes X,Y");
    auto part = samplezone::load_part(o.values.at("part"), error);
    if (!part) return failure(error);
    // The result is empty where the cutter meets nothing. That is an answer and not a failure, so
    // the status stays 0.
    auto z = part->drop(samplezone::Cutter::of_kind(kind, radius, corner), x, y);
    if (z) std::printf("%.6f\n", *z);
    else std::printf("no contact\n");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return usage("no sub-command");
    std::string command = argv[1];
    // Help that was asked for goes to standard output with status 0, unlike the same text from
    // usage.
    if (command == "help" || command == "--help") {
        std::fputs(kUsage, stdout);
        return 0;
    }
    // Index 2 passes over the program's name and the sub-command. The three names listed take no
    // value; a flag missing from this list would swallow the argument after it.
    Options o = parse(argc, argv, 2, {"residual", "ascii", "zmax-file-only"});
    if (!o.error.empty()) return usage(o.error);
    if (command == "make") return run_make(o);
    if (command == "sample") return run_sample(o);
    if (command == "pieces") return run_pieces(o);
    if (command == "stl") return run_stl(o);
    if (command == "drop") return run_drop(o);
    return usage("unknown sub-command '" + command + "'");
}
