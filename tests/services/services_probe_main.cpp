// Probe of the services for the process tests: runs one case named on the
// command line. Each case ends the program its own way (a fatal error, the
// fatal sink, a misuse of the allocators) or prints console output.
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/recio.h"
#include "services/alloc.h"
#include "services/console.h"
#include "services/messages.h"

namespace {

// The cases are separate ifs, not an else chain. A case whose call is expected to end the program
// has no return of its own, so if that call comes back, control falls through to the last lines
// and the process ends with 99.
int run(const std::string& c) {
    // An end handler shows that every end goes through the runtime.
    rt::at_end([] { std::fputs("end handler\n", stderr); });

    if (c == "fatal_two") fatal_error("TABLE_ADD", "Table full: % of %", {7, 10});
    if (c == "fatal_blank") fatal_error("         ", "Value % too big", {-12});
    // Two percent signs but a single value, so one mark is left without a number.
    if (c == "fatal_few_values") fatal_error1("OPENRUN", "Unit % : cannot open run%1.dat", 12);
    if (c == "fatal_no_values") fatal_error("OPENRUN", "Cannot open 50%.dat", nullptr, 0);
    if (c == "fatal_wide") fatal_error("SUM", "Total %, count %", {1234567890, 123456789});
    if (c == "fatal_long") fatal_error("LONG", std::string(250, 'x') + "%", {5});
    if (c == "table_index") {
        // The index equals the limit here and has to be accepted, or the call with 101 is not
        // reached.
        check_table_index("ADDPT", "POINTS", 100, 100);
        check_table_index("ADDPT", "POINTS", 100, 101);
    }
    if (c == "fatal_sink") print_fatal("Something broke");
    if (c == "fatal_sink_verbose") {
        (void)set_verbose(1);
        print_fatal("Something broke");
    }
    if (c == "sinks") {
        (void)set_quiet(1);
        print_error("quiet error");
        (void)set_quiet(0);
        print_error("plain error");
        print_trace("hidden trace");
        (void)set_verbose(1);
        (void)set_quiet(1);
        print_error("verbose error");
        print_trace("verbose trace");
        return 0;
    }
    if (c == "double_free") {
        void* p = Wmalloc(32);
        (void)Wfree(p);
        (void)Wfree(p);
    }
    if (c == "foreign_free") {
        static int not_ours;
        (void)Wfree(&not_ours);
    }
    if (c == "realloc_permanent") (void)Wrealloc(Wmallocp(10), 20);
    if (c == "realloc_freed") {
        void* p = Wmalloc(10);
        (void)Wfree(p);
        (void)Wrealloc(p, 20);
    }
    // Two permanent blocks come first, so the temporary one is the third allocation this case
    // makes.
    if (c == "reallocp_temporary") {
        (void)Wmallocp(1);
        (void)Wmallocp(2);
        (void)Wreallocp(Wmalloc(10), 20);
    }
    if (c == "reallocp_freed") {
        void* p = Wmallocp(8);
        (void)Wfree(p);
        (void)Wreallocp(p, 16);
    }
    if (c == "reallocp_foreign") {
        static int not_ours;
        (void)Wreallocp(&not_ours, 16);
    }
    if (c == "progress") {
        // Runs from 0 to 10 inclusive, so both the start and the completed state are drawn.
        for (int i = 0; i <= 10; ++i) progress_bar(10, i);
        return 0;
    }
    if (c == "progress_over") {
        progress_bar(7, 0);
        // 50 and 60 lie beyond the total of 7. The return to 0 then starts a second bar in the
        // same process.
        progress_bar(7, 50);
        progress_bar(7, 60);
        progress_bar(7, 0);
        progress_bar(7, 1);
        return 0;
    }
    std::fprintf(stderr, "unknown case %s\n", c.c_str());
    return 99;
}

} // namespace

int main(int argc, char** argv) {
    // Wrong usage has its own status, apart from the 99 of an unknown case.
    if (argc != 2) return 98;
    const int status = run(argv[1]);
    // Cases that return normally leave by this route too, so the handler registered in run is
    // reached.
    rt::exit_program(status);
}
