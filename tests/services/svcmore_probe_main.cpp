// svcmore_probe: a small program that drives the crash marker protocol, the error log and
// the fatal paths of the file units and label texts, for the tests that run
// it as a process:
//   probe chain NAME          start the protocol, print "working", end it
//   probe crash NAME          start the protocol and end without ending it
//   probe exit NAME N TEXT    error_exit(N, TEXT) with NAME in the buffer
//   probe started-exit NAME N TEXT   the protocol first, then error_exit
//   probe note TEXT1 TEXT2    error_note twice, then print "after"
//   probe program TEXT NAME FLAG HOW   TEXT in the buffer, program_start(NAME,
//                             FLAG), print "working", then the buffer; HOW
//                             "end": program_end; "crash": end without it
//   probe refused N COMMAND...  COMMAND with every write to a file after
//                             the first N refused
//   probe opensq NAME MODE    opensq on unit 10
//   probe chtext N NAME...    chtext line N of each NAME in turn
#include "platform/recio.h"
#include "services/crashmarker.h"
#include "services/fileunits.h"
#include "services/labels.h"
#include "services/messages.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

void set_name(const char* name) {
    std::memset(kmrsccs, ' ', sizeof kmrsccs);
    std::memcpy(kmrsccs, name, std::min(std::strlen(name), sizeof kmrsccs));
}

} // namespace

int main(int argc, char** argv) {
    if (argc >= 4 && std::string(argv[1]) == "refused") {
        rt::testing::fail_writes_after(std::atol(argv[2]));
        argv[2] = argv[0];
        argv += 2;
        argc -= 2;
    }
    if (argc < 2) return 2;
    std::string command = argv[1];
    if (command == "chain" && argc == 3) {
        set_name(argv[2]);
        error_trace_start(0);
        rt::write_list(rt::kStdout, "working");
        error_trace_end();
    } else if (command == "crash" && argc == 3) {
        set_name(argv[2]);
        error_trace_start(0);
        rt::exit_program(0);
    } else if ((command == "exit" || command == "started-exit") && argc == 5) {
        set_name(argv[2]);
        if (command == "started-exit") error_trace_start(0);
        error_exit(std::atoi(argv[3]), argv[4]);
    } else if (command == "note" && argc == 4) {
        error_note(argv[2]);
        error_note(argv[3]);
        rt::write_list(rt::kStdout, "after");
    } else if (command == "program" && argc == 6) {
        set_name(argv[2]);
        program_start(argv[3], std::atoi(argv[4]));
        rt::write_list(rt::kStdout, "working");
        rt::write_list(rt::kStdout, std::string_view(kmrsccs, sizeof kmrsccs));
        if (std::string(argv[5]) == "end") program_end();
    } else if (command == "opensq" && argc == 4) {
        int status = 0;
        opensq(10, argv[2], std::atoi(argv[3]), status);
        rt::write_list(rt::kStdout, "status", status);
    } else if (command == "chtext" && argc >= 4) {
        for (int i = 3; i < argc; ++i) {
            char out[80];
            int length = 0;
            chtext(argv[i], std::atoi(argv[2]), out, sizeof out, length);
            rt::write_list(rt::kStdout, std::string_view(out, static_cast<std::size_t>(length)));
        }
    } else {
        return 2;
    }
    return 0;
}
