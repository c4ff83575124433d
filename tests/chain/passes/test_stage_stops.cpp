// qmt98c's stops on inputs it cannot work with: the console line, the crash
// marker left for the next program, and the inputs kept for a look.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/chain/passes/pass_checks.h"

using namespace passfix;

namespace {

void pocket_zone(Zone& z) {
    z.options(6, 10, 3, 0, 5, 4);
    z.stock(-20, 120, -20, 120);
    z.level(1, 0);
    z.region(1, 1, {rectangle(0, 0, 100, 80, true)});
    z.start(1, 1, 1, 50, 40);
    z.order(1, 1, 1, 3);
    z.write();
}

void expect_stopped_with_inputs_kept(const Zone& zone, const RunResult& r) {
    EXPECT_TRUE(std::filesystem::exists(zone.tmp("erreur.tmp"))) << r.output;
    for (const char* f : {"qmt.dat", "qmt.opt", "qmt.rec", "qmt.pnt"})
        EXPECT_TRUE(std::filesystem::exists(zone.tmp(f))) << f;
}

} // namespace

TEST(StageStops, OpenContourWithoutTheStockIsACalculationError) {
    // No level-1 region matches the stock box, and the one read last does
    // not close (its end 0.5 from its start): its rings cannot be built.
    Zone zone;
    zone.options(6, 10, 3, 0, 5, 4);
    zone.stock(-20, 120, -20, 120);
    zone.level(1, 0);
    Loop open = rectangle(0, 0, 100, 80, true);
    open.back() = {0.5f, 0};
    zone.region(1, 1, {open});
    zone.start(1, 1, 1, 50, 40);
    zone.order(1, 1, 1, 1);
    zone.write();
    const RunResult r = run_program(build_path("chain/passes/qmt98c"), {}, zone.dir(), zone.env());
    EXPECT_EQ(r.status, 0) << r.output;
    // The rings are built before anything is printed: a list-directed
    // record, then the stop without text.
    EXPECT_EQ(r.output, " Calculation error\nStop - Program terminated.\n");
    expect_stopped_with_inputs_kept(zone, r);
}

TEST(StageStops, MissingOrUnreadableOptionFilesStopTheStage) {
    struct Case {
        const char* file;
        const char* text; // nullptr: the file is missing
    } cases[] = {
        {"opt00", nullptr}, {"opt02", nullptr}, {"opt00", " 6 10\r\n"}, {"opt02", " 5 1 0\r\n"},
        {"opt02", " five 1 0 4 0.5\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + (c.text ? c.text : " missing"));
        Zone zone;
        pocket_zone(zone);
        std::filesystem::remove(zone.tmp(c.file));
        if (c.text) kmrtest::write_file(zone.tmp(c.file), c.text);
        const RunResult r = run_program(build_path("chain/passes/qmt98c"), {}, zone.dir(), zone.env());
        EXPECT_EQ(r.status, 1) << r.output;
        EXPECT_NE(r.output.find(zone.tmp(c.file)), std::string::npos) << r.output;
        EXPECT_FALSE(std::filesystem::exists(zone.tmp("qmt.bin")));
        expect_stopped_with_inputs_kept(zone, r);
    }
}
