// Length units, zone scale and gap, as a program sees them.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "stores/recfile.h"
#include "stores/zoneinfo.h"
#include "tests/stores/support_files.h"
#include "tests/stores/support_process.h"

namespace {

// An installation with an empty environment file, so that names the
// process environment lacks are looked up without error.
std::vector<std::string> env_of(const TempDir& dir, const char* units) {
    std::filesystem::create_directories(dir.file("config"));
    write_text(dir.file("config/environ.cfg"), "");
    std::vector<std::string> env = {"KMRZONE=" + dir.path(), "KMRHOME=" + dir.path(),
                                    "ENVPATH=" + dir.file("config"), "PATH=/usr/bin:/bin"};
    // A null units leaves KMRUNITS out altogether, so the probe sees it as unset rather than
    // empty.
    if (units) env.push_back(std::string("KMRUNITS=") + units);
    return env;
}

// Writes EC and the gap record into the zone as the stores would.
void make_zone(const TempDir& dir, float scale, const char* gap_text) {
    fbcloseall();
    set_zone_dir(dir.path().c_str());
    int rec = 0;
    zone_put_ec(rec, scale);
    if (gap_text) {
        // zone_put_ec has left its record number in rec. Without this 0 the gap text would be
        // aimed at the EC record.
        rec = 0;
        zone_puts(rec, 31, gap_text);
    }
    // This process forgets the zone again; the probe is given it through KMRZONE.
    reset_zone_dir();
}

TEST(Units, UnitCodeScaleAndFactor) {
    // The factor is the unit's own factor divided by the scale: inch with scale 2 gives 1 / 25.4 /
    // 2 = 0.019685, and no unit with scale 0.5 gives 2. The match on "inch" is exact, so "INCH"
    // and "inches" get code 1. A scale of 0 or below is taken as 1.
    struct Case {
        const char* units;
        float scale;
        const char* expected;
    } cases[] = {
        {nullptr, 1.0f, "code 1 scale 1 factor 1 gap 0\n"},
        {"INCH", 1.0f, "code 1 scale 1 factor 1 gap 0\n"},
        {"inches", 1.0f, "code 1 scale 1 factor 1 gap 0\n"},
        {"inch", 2.0f, "code 2 scale 2 factor 0.019685 gap 0\n"},
        {nullptr, 0.5f, "code 1 scale 0.5 factor 2 gap 0\n"},
        {nullptr, 0.0f, "code 1 scale 1 factor 1 gap 0\n"},
        {nullptr, -3.0f, "code 1 scale 1 factor 1 gap 0\n"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        // With scale 1 no zone.inf is written, so the check below can tell that looking for one
        // creates nothing.
        if (c.scale != 1.0f) make_zone(dir, c.scale, nullptr);
        ProbeResult r = run_probe({"units"}, dir.path(), env_of(dir, c.units));
        EXPECT_EQ(r.status, 0);
        // The expansion reports an unset KMRUNITS on the error sink.
        std::string said = c.units ? "" : "Undefined variable : '$KMRUNITS'\n";
        EXPECT_EQ(r.output, said + c.expected) << (c.units ? c.units : "unset") << " " << c.scale;
        if (c.scale == 1.0f) {
            EXPECT_FALSE(exists(dir.file("zone.inf"))) << "no zone.inf is left behind";
        }
        EXPECT_FALSE(exists(dir.file("zone.lck")));
    }
}

TEST(Units, TheGapShiftsParameterTenAndTheScaleEveryLength) {
    TempDir dir;
    make_zone(dir, 2.0f, "     0.500                 gap");
    std::string par;
    for (int i = 1; i <= 140; ++i) {
        char line[64];
        std::snprintf(line, sizeof line, "%14.5f   : %3d\r\n", i == 10 ? 10.0 : static_cast<double>(i), i);
        par += line;
    }
    write_text(dir.file("outil3.par"), par);
    ProbeResult r = run_probe({"par-units"}, dir.path(), env_of(dir, "mm"));
    EXPECT_EQ(r.status, 0);
    // The gap is added before scaling: (10 + 0.5) * 2 = 21, not 20.5. Parameter 3 has no gap and
    // becomes 6. The second line shows both values unconverted.
    EXPECT_EQ(r.output, "inside 6 21\nfile 3 10\n");
}

TEST(Units, AGapTextThatIsNoNumberEndsTheProgram) {
    TempDir dir;
    make_zone(dir, 1.0f, "gap");
    ProbeResult r = run_probe({"units"}, dir.path(), env_of(dir, "mm"));
    EXPECT_EQ(r.status, 1);
    // Even when the program ends early, the lock must be gone.
    EXPECT_FALSE(exists(dir.file("zone.lck")));
}

} // namespace
