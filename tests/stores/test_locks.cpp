// Lock hygiene of the stores as processes see it: concurrent updates of one
// zone.inf, and the end-of-program handlers on every way out.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <set>
#include <string>
#include <thread>

#include "stores/recfile.h"
#include "stores/seqrec.h"
#include "stores/zoneinfo.h"
#include "tests/stores/support_files.h"
#include "tests/stores/support_process.h"

namespace {

std::vector<std::string> zone_env(const TempDir& dir) {
    return {"KMRZONE=" + dir.path(), "TMPDIR=" + dir.path(), "PATH=/usr/bin:/bin"};
}

TEST(StoreLocks, TwoProcessesUpdatingOneZoneLoseNothing) {
    TempDir dir;
    const int kEach = 150;
    int a = start_probe({"zone-append", "alpha", std::to_string(kEach)}, dir.path(), zone_env(dir), dir.file("a.out"));
    int b = start_probe({"zone-append", "beta", std::to_string(kEach)}, dir.path(), zone_env(dir), dir.file("b.out"));
    // Both probes up (a sanitizer build starts slowly) before either begins.
    for (int i = 0; i < 3000 && !(exists(dir.file("ready-alpha")) && exists(dir.file("ready-beta"))); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    write_text(dir.file("go"), "");
    EXPECT_EQ(wait_probe(a, 120), 0) << read_text(dir.file("a.out"));
    EXPECT_EQ(wait_probe(b, 120), 0) << read_text(dir.file("b.out"));
    EXPECT_FALSE(exists(dir.file("zone.lck")));

    fbcloseall();
    set_zone_dir(dir.path().c_str());
    std::set<std::string> seen;
    int rec = 0;
    while (true) {
        char buf[80];
        zone_get(rec, 5, buf, 80);
        if (rec <= 0) break;
        seen.insert(buf);
    }
    EXPECT_EQ(rec, -23);
    EXPECT_EQ(seen.size(), 2u * kEach);
    EXPECT_EQ(seen.count("alpha 0") + seen.count("beta 149"), 2u);
    // Both writers were at work at the same time: each started before the
    // other ended (steady clock, microseconds).
    long long a0 = 0, a1 = 0, b0 = 0, b1 = 0;
    ASSERT_EQ(std::sscanf(read_text(dir.file("a.out")).c_str(), "%lld %lld", &a0, &a1), 2);
    ASSERT_EQ(std::sscanf(read_text(dir.file("b.out")).c_str(), "%lld %lld", &b0, &b1), 2);
    EXPECT_LT(a0, b1);
    EXPECT_LT(b0, a1);
    reset_zone_dir();
    EXPECT_FALSE(exists(dir.file("zone.lck")));
}

TEST(StoreLocks, EveryEndReleasesLocksAndMarksOpenFiles) {
    for (const char* how : {"return", "exit", "stop"}) {
        SCOPED_TRACE(how);
        TempDir dir;
        std::string rec_file = dir.file("open.rec");
        write_bytes(rec_file, seq_header(false, 160, 0));
        ProbeResult r = run_probe({"hold", how, rec_file}, dir.path(), zone_env(dir));
        EXPECT_EQ(r.output.substr(0, 10), "holding 0\n");
        EXPECT_EQ(r.status, std::string(how) == "exit" ? 3 : 0) << r.output;
        EXPECT_FALSE(exists(dir.file("zone.lck")));
        EXPECT_FALSE(exists(dir.file("outil7.lck")));
        Bytes b = read_bytes(rec_file);
        ASSERT_EQ(b.size(), 160u);
        EXPECT_EQ(b[156], 1) << "closed by the end-of-program handler";
        EXPECT_FALSE(exists(dir.file("zone.inf"))) << "a store without records is not kept";
    }
}

TEST(StoreLocks, AnOpenFileTheEndCannotCompleteMakesTheEndAFailure) {
    // The header of a file open for update cannot be written back at the
    // end: the program says which file and does not end as a success.
    for (const char* how : {"return", "stop", "exit"}) {
        SCOPED_TRACE(how);
        TempDir dir;
        std::string rec_file = dir.file("open.rec");
        write_bytes(rec_file, seq_header(false, 160, 0));
        ProbeResult r = run_probe({"hold-broken", how, rec_file}, dir.path(), zone_env(dir));
        EXPECT_EQ(r.output.substr(0, 10), "holding 0\n");
        EXPECT_NE(r.output.find("*** Cannot complete file " + rec_file), std::string::npos) << r.output;
        EXPECT_EQ(r.status, std::string(how) == "exit" ? 3 : 1) << r.output;
        EXPECT_EQ(read_bytes(rec_file)[156], 0) << "the header never reached the file";
    }
}

} // namespace
