// The program ends of the runtime, run as processes: stop, the fatal end,
// the assertion, end handlers, the console stream and the pause.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "recio_support.h"

namespace {

using namespace recio_test;

// The cases end their process in ways that would take the test runner down with them, so each runs
// as a child in the test's own directory, where at() finds the files it leaves.
class RecioEnds : public TempDir {
protected:
    ProcessResult probe(const std::string& what, const std::string& input = "") {
        return run_process({std::string(KMR_BUILD_DIR) + "/tests/platform/recio_probe", what}, dir_, input);
    }
};

// The length 8 is spelled out because the bytes hold zeros, at which a plain C string would end.
// They are 75, the length 4, the integer 1, the length 4 and 130.
const std::string kSegmentedOne = std::string("\x4b\x04\x01\x00\x00\x00\x04\x82", 8);

// The stop record comes out before the handlers run, and these run last registered first.
TEST_F(RecioEnds, StopWithAndWithoutText) {
    ProcessResult r = probe("stop");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, " before\nStop - Program terminated.\nlast registered\nfirst registered\n");
    EXPECT_EQ(r.err, "");
    // The text is the record as it stands: no blank is put before it.
    r = probe("stoptext");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "All done\n");
}

TEST_F(RecioEnds, UnhandledErrorEndsWithOneLineAndStatusOne) {
    ProcessResult r = probe("unconnected");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Run-time error 1: list-directed read on unit 17: no file connected to the unit\n");
    // The text "not reached" is missing here, so the failed read on unit 12 + 5 = 17 did not
    // return to the probe.
    EXPECT_EQ(r.out, "last registered\nfirst registered\n");
    // The units were flushed and closed: the text record and the segmented end are there.
    EXPECT_EQ(read_file(at("data.txt")), " pending record\r\n");
    EXPECT_EQ(read_file(at("data.bin")), kSegmentedOne);

    // The first read uses up record 1, so the error names a field of record 2.
    r = probe("badnumber");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err,
              "Run-time error 5: list-directed read on unit 12 (file \"nums.txt\"): field cannot be read as a number "
              "[1.5x]\n");
    r = probe("badformat");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Run-time error 8: malformed format \"(i5,q3)\"\n");
}

TEST_F(RecioEnds, AssertionFailure) {
    ProcessResult r = probe("assert");
    EXPECT_EQ(r.status, 3);
    const std::string head =
        "Assertion failed: two == 3, file " + std::string(KMR_SOURCE_DIR) + "/tests/platform/recio_probe_main.cpp, line ";
    ASSERT_EQ(r.err.substr(0, head.size()), head);
    const std::string line = r.err.substr(head.size());
    EXPECT_GT(std::atoi(line.c_str()), 0);
    // Only digits may stand before the line end: for "79\n" both sides are 2. The number itself is
    // left open, so the probe's source can grow.
    EXPECT_EQ(line.find_first_not_of("0123456789"), line.size() - 1);
    EXPECT_EQ(line.back(), '\n');
    EXPECT_EQ(r.out, "last registered\nfirst registered\n");
}

TEST_F(RecioEnds, HandlersRunAtTheNormalEndAndOnlyOnce) {
    ProcessResult r = probe("normal");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "last registered\nfirst registered\n");
    EXPECT_EQ(read_file(at("data.bin")), kSegmentedOne);

    r = probe("plainend");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(read_file(at("data.txt")), " pending record\r\n");
    EXPECT_EQ(read_file(at("data.bin")), kSegmentedOne);

    r = probe("lateformat"); // formats still work in handlers at the exit
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "early 1\nlate  7\n");

    r = probe("handlerstops");
    // The handler's stop replaces the 4 given to exit_program, and the handler still waiting runs
    // once.
    EXPECT_EQ(r.status, 0); // the stop inside a handler decides
    EXPECT_EQ(r.out, " from a handler\nafter the stop\n");

    r = probe("exit");
    // The system keeps the low eight bits of the status, so -1 arrives as 255.
    EXPECT_EQ(r.status, 255);
}

TEST_F(RecioEnds, ConsoleRecordsComeOutInOrder) {
    ProcessResult r = probe("order");
    EXPECT_EQ(r.status, 0);
    // The "$" format leaves its line open, so the "six" put straight to stdout ends the line of
    // "five".
    EXPECT_EQ(r.out, " one\ntwo three\nfour 4\nfive six\n seven\n");
}

TEST_F(RecioEnds, ConsoleInput) {
    ProcessResult r = probe("prompt", "Ada  \r\n 2.5,\n 7\n");
    EXPECT_EQ(r.status, 0);
    // The list read goes on to the next line for n, and the comma before the line end does not
    // count as an empty value.
    EXPECT_EQ(r.out, " Name:  got Ada             7   2.500000    \n end of input\n");
}

TEST_F(RecioEnds, PauseRunsATypedCommand) {
    ProcessResult r = probe("pause", "   \necho from-the-shell > shell.out   \t\n");
    EXPECT_EQ(r.status, 0);
    const std::string prompt = "Pause - Please enter a blank line (to continue) or a DOS command.\n";
    // The prompt appears all three times: for the blank line, for the command and with the input
    // used up.
    EXPECT_EQ(r.out, prompt + " after the first\n" + prompt + " after the second\n" + prompt + " done\n");
    EXPECT_EQ(read_file(at("shell.out")), "from-the-shell\n");
}

} // namespace
