// Probe of the record I/O runtime's program ends, run by the tests as a
// process: recio_probe <case>.
#include <cstdio>
#include <string>

#include "platform/recio.h"

namespace {

constexpr int kData = 12;

void open_files() {
    (void)rt::open(kData, "data.txt", {rt::Status::Replace});
    (void)rt::write_list(kData, "pending record");
    rt::OpenOptions seg;
    seg.status = rt::Status::Replace;
    seg.form = rt::Form::Unformatted;
    (void)rt::open(kData + 1, "data.bin", seg);
    (void)rt::write_raw(kData + 1, std::int32_t{1});
}

// Two text records on kData.
void write_records() {
    (void)rt::write_list(kData, "first record");
    (void)rt::write_list(kData, "second record");
    (void)rt::write_list(rt::kStdout, "records written");
}

// The end `how` asks for: "close" (an explicit close, then a return),
// "return" (from main), "stop" or "exit3".
int end_as(const std::string& how) {
    if (how == "close") (void)rt::close(kData);
    if (how == "stop") rt::stop();
    if (how == "exit3") rt::exit_program(3);
    return 0;
}

void handlers() {
    rt::at_end([] { rt::console_write("first registered\n"); });
    rt::at_end([] { rt::console_write("last registered\n"); });
}

} // namespace

int main(int argc, char** argv) {
    const std::string what = argc > 1 ? argv[1] : "";
    if (what == "stop") {
        handlers();
        (void)rt::write_list(rt::kStdout, "before");
        rt::stop();
    }
    if (what == "stoptext") rt::stop("All done");
    if (what == "unconnected") {
        handlers();
        open_files();
        float x = 0;
        (void)rt::read_list(kData + 5, x);
        (void)rt::write_list(rt::kStdout, "not reached");
    }
    if (what == "badnumber") {
        std::FILE* f = std::fopen("nums.txt", "w");
        std::fputs("1.0 2.0\n1.5x\n", f);
        std::fclose(f);
        (void)rt::open(kData, "nums.txt", {rt::Status::Old});
        float a = 0, b = 0, c = 0;
        (void)rt::read_list(kData, a, b);
        (void)rt::read_list(kData, c);
    }
    if (what == "badformat") (void)rt::write_fmt(rt::kStdout, "(i5,q3)", 1);
    if (what == "assert") {
        handlers();
        int two = 2;
        KMR_ASSERT(two == 3);
    }
    if (what == "normal") {
        handlers();
        open_files();
        return 0;
    }
    if (what == "plainend") {
        open_files(); // no handler: the end still completes the files
        return 0;
    }
    if (what == "lateformat") {
        open_files();
        (void)rt::write_fmt(rt::kStdout, "(a,i2)", "early", 1);
        rt::at_end([] { (void)rt::write_fmt(rt::kStdout, "(a,i3)", "late", 7); });
        return 0;
    }
    if (what == "handlerstops") {
        rt::at_end([] { rt::console_write("after the stop\n"); });
        rt::at_end([] { rt::stop(" from a handler"); });
        rt::exit_program(4);
    }
    if (what == "exit") rt::exit_program(-1);
    // refused N HOW: the writes to files after the first N are refused.
    if (what == "refused" && argc == 4) {
        (void)rt::open(kData, "data.txt", {rt::Status::Replace});
        rt::testing::fail_writes_after(std::stol(argv[2]));
        write_records();
        return end_as(argv[3]);
    }
    // refused-at-end HOW: the records go into the stream's buffer, every
    // write after them is refused, so the end cannot complete the file.
    if (what == "refused-at-end" && argc == 3) {
        (void)rt::open(kData, "data.txt", {rt::Status::Replace});
        write_records();
        rt::testing::fail_writes_after(0);
        return end_as(argv[2]);
    }
    // A failure handed back to the program is its own to report.
    if (what == "refused-checked") {
        (void)rt::open(kData, "data.txt", {rt::Status::Replace});
        rt::testing::fail_writes_after(0);
        (void)rt::write_list(rt::kStdout, "handed back", rt::write_list(rt::checked(kData), "lost"));
        rt::stop();
    }
    // A device that refuses every write: the system itself, no seam.
    if (what == "full-device" && argc == 3) {
        (void)rt::open(kData, "/dev/full", {rt::Status::Old});
        write_records();
        return end_as(argv[2]);
    }
    if (what == "order") {
        (void)rt::write_list(rt::kStdout, "one");
        rt::console_write("two ");
        rt::console_write("three\n");
        (void)rt::write_fmt(rt::kStar, "(a,i2)", "four", 4);
        (void)rt::write_fmt(rt::kStdout, "(a$)", "five ");
        std::fputs("six\n", stdout);
        (void)rt::write_list(rt::kStar, "seven");
    }
    if (what == "prompt") {
        (void)rt::write_fmt(rt::kStdout, "(a$)", " Name: ");
        std::string answer;
        (void)rt::read_fmt(rt::kStdin, "(a)", answer);
        float x = 0;
        std::int32_t n = 0;
        (void)rt::read_list(rt::kStar, x, n);
        (void)rt::write_list(rt::kStdout, "got ", answer, n, x);
        if (rt::read_list(rt::kStdin, x) == rt::kEnd) (void)rt::write_list(rt::kStdout, "end of input");
    }
    if (what == "pause") {
        rt::pause();
        (void)rt::write_list(rt::kStdout, "after the first");
        rt::pause();
        (void)rt::write_list(rt::kStdout, "after the second");
        rt::pause(); // no input left: goes on
        (void)rt::write_list(rt::kStdout, "done");
    }
    return 0;
}
