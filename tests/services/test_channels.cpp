// Text channels: line ends, long lines, fixed-length forms, table limits.
#include "services/channels.h"
#include "tests/services/svcmore_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using svctest::read_file;
using svctest::write_file;

class ChannelTest : public svctest::TempDirTest {
protected:
    // Both outputs start at -7, so a chan_open that left one untouched would not pass for a
    // success or for the -1 of a refusal. A wrong status is recorded without ending the test.
    int open(const std::string& name, int mode, int expected_status = 0) {
        int handle = -7, status = -7;
        chan_open(handle, path(name).c_str(), mode, status);
        EXPECT_EQ(status, expected_status) << name;
        return handle;
    }
    void close(int handle) {
        int status = -7;
        chan_close(handle, status);
        EXPECT_EQ(status, 0);
    }
};

TEST_F(ChannelTest, LineEndsAndLastLine) {
    write_file(path("a.txt"), "a\r\nb");
    int h = open("a.txt", 1);
    char buf[64];
    int status = 99;
    // The file has no line feed after "b": the text still arrives, together with -25, and the read
    // after it gives an empty buffer and -23. Dropping the text at any nonzero status would lose
    // the last line.
    chan_read_line(h, buf, sizeof buf, status);
    EXPECT_STREQ(buf, "a");
    EXPECT_EQ(status, 0);
    chan_read_line(h, buf, sizeof buf, status);
    EXPECT_STREQ(buf, "b");
    EXPECT_EQ(status, -25);
    chan_read_line(h, buf, sizeof buf, status);
    EXPECT_STREQ(buf, "");
    EXPECT_EQ(status, -23);
    close(h);
}

TEST_F(ChannelTest, LongLineComesInPieces) {
    write_file(path("long.txt"), std::string(1500, 'x') + "\r\r\nnext\n");
    int h = open("long.txt", 1);
    std::vector<char> buf(1024);
    int status = 99;
    // A buffer of 1024 takes 1023 characters and the terminator; -42 says that the line goes on.
    // The next read gives the other 1500 - 1023 = 477 with status 0, and both carriage returns
    // before the line feed are gone.
    chan_read_line(h, buf.data(), 1024, status);
    EXPECT_EQ(std::string(buf.data()), std::string(1023, 'x'));
    EXPECT_EQ(status, -42);
    chan_read_line(h, buf.data(), 1024, status);
    EXPECT_EQ(std::string(buf.data()), std::string(477, 'x'));
    EXPECT_EQ(status, 0);
    char field[3];
    // The fixed-length form fills all 3 bytes with text and adds no terminator.
    chan_read_line_f(h, field, 3, status);
    EXPECT_EQ(std::string(field, 3), "nex");
    close(h);
}

TEST_F(ChannelTest, WritingFixedLengthFields) {
    int h = -1, status = 99;
    chan_open_f(h, path("out.txt") + "     ", 2, status);
    ASSERT_EQ(status, 0);
    chan_write_line_f(h, "abc      ", status);
    EXPECT_EQ(status, 0);
    // A field of blanks comes out as one blank, not as an empty line.
    chan_write_line_f(h, "     ", status);
    chan_write_line(h, "plain", status);
    chan_close_f(h, status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(read_file(path("out.txt")), "abc\r\n \r\nplain\r\n");

    int r = open("out.txt", 1);
    char field[8];
    chan_read_line_f(r, field, 8, status);
    EXPECT_EQ(std::string(field, 8), "abc     ");
    close(r);
}

TEST_F(ChannelTest, ModesAndTheirFailures) {
    write_file(path("e.txt"), "one\r\n");
    int h = open("e.txt", -3);  // the sign is ignored: append
    int status = 0;
    chan_write_line(h, "two", status);
    close(h);
    EXPECT_EQ(read_file(path("e.txt")), "one\r\ntwo\r\n");
    h = open("e.txt", 0);
    close(h);
    // Mode 4 is refused even though the file exists.
    EXPECT_EQ(open("e.txt", 4, -13), -1);
    EXPECT_EQ(open("missing.txt", 1, -12), -1);
    EXPECT_EQ(open("missing.txt", 0, -12), -1);
    EXPECT_EQ(open("no/dir/x.txt", 2, -22), -1);
    chan_close(55, status);
    EXPECT_EQ(status, -12);
    char buf[8];
    chan_read_line(55, buf, sizeof buf, status);
    EXPECT_EQ(status, -12);
}

TEST_F(ChannelTest, FullTableRefusesAndClosesTheStream) {
    write_file(path("f.txt"), "x\n");
    std::vector<int> handles;
    for (int i = 0; i < kChannelCount; ++i) handles.push_back(open("f.txt", 1));
    EXPECT_EQ(handles.front(), 0);
    EXPECT_EQ(handles.back(), 99);
    EXPECT_EQ(open("f.txt", 1, -24), -1);
    // With the other 99 taken, the freed 42 must be the one given out; handles still lists it, so
    // the last loop closes it again.
    close(42);
    EXPECT_EQ(open("f.txt", 1), 42);
    for (int h : handles) close(h);
}

} // namespace
