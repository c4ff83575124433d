// Tool parameter files: the 140-line layout, reading, writing, conversions.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "stores/toolparams.h"
#include "tests/stores/support_env.h"

namespace {

// Checks the reading and writing of tool parameter files: 140 CRLF lines, one per parameter,
// holding a real or a text. ParSet keeps a set as the store functions take it, an array of values
// beside one block of 80-character texts. write_labels supplies the label file the writer draws
// on, and lines_of splits the output for comparison. A failed read or write is seen in the
// caller's array, where parameter 1 becomes 0.
constexpr int kLen = 80;

struct ParSet {
    std::vector<float> values = std::vector<float>(kToolParameters, 0.0f);
    std::vector<char> texts = std::vector<char>(kToolParameters * kLen, ' ');
    // i counts from 1: text 61 starts at 60 * 80 = 4800. Slots have no terminator.
    std::string text(int i) const { return std::string(&texts[(i - 1) * kLen], kLen); }
    void set_text(int i, const std::string& t) {
        // Blanked first, so a shorter text leaves no rest of the old one. A text above 80
        // characters would run past its slot.
        std::memset(&texts[(i - 1) * kLen], ' ', kLen);
        std::memcpy(&texts[(i - 1) * kLen], t.data(), t.size());
    }
};

// Label file "(A70,I2)": even lines "Label k . . . ." (their own length),
// odd lines "Name k" with a length of 4.
void write_labels(const ZoneEnv& env) {
    std::string file;
    for (int k = 1; k <= 400; ++k) {
        std::string t = (k % 2 == 0) ? "Label " + std::to_string(k) + " . . . ." : "Name " + std::to_string(k);
        // The length of 4 cuts "Name 197" to "Name", which shows that the writer obeys the length
        // column.
        int len = (k % 2 == 0) ? static_cast<int>(t.size()) : 4;
        t.resize(70, ' ');
        char n[4];
        std::snprintf(n, sizeof n, "%2d", len);
        file += t + n + "\r\n";
    }
    write_text(env.dir().file("txt/texte.en"), file);
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find("\r\n", at);
        // A rest without CRLF is dropped here. The size comparison in the writer test would notice
        // it.
        if (end == std::string::npos) break;
        lines.push_back(text.substr(at, end - at));
        at = end + 2;
    }
    return lines;
}

TEST(ToolParams, KindsAndLabels) {
    int counts[3] = {0, 0, 0};
    // The kind is used as an index, so it must lie in 0 to 2. The three counts add up to 140.
    for (int i = 1; i <= kToolParameters; ++i) ++counts[parameter_kind(i)];
    EXPECT_EQ(counts[0], 67);
    EXPECT_EQ(counts[1], 44);
    EXPECT_EQ(counts[2], 29);
    EXPECT_EQ(parameter_label(1), 197);
    EXPECT_EQ(parameter_label(60), 358);
    EXPECT_EQ(parameter_label(79), 360);
    EXPECT_EQ(parameter_label(113), 383);
    EXPECT_EQ(parameter_label(114), 0);
}

TEST(ToolParams, TheWriterLaysOutOneLabelledLinePerParameter) {
    ZoneEnv env;
    write_labels(env);
    ParSet p;
    // Multiples of 0.5 survive both float and five decimals exactly, so the round trip can be
    // compared for equality. Parameter 44 gets 66 here, which the writer replaces by 3.
    for (int i = 1; i <= kToolParameters; ++i) p.values[i - 1] = 1.5f * static_cast<float>(i);
    p.set_text(61, "first text");
    std::string path = env.zone("named.par");
    wrparn(path.c_str(), p.values.data(), p.texts.data(), kLen);
    EXPECT_EQ(p.values[43], 3.0f) << "the writer sets parameter 44 in the caller's array";

    std::string text = read_text(path);
    std::vector<std::string> lines = lines_of(text);
    ASSERT_EQ(lines.size(), 140u);
    EXPECT_EQ(text.size(), [&] {
        std::size_t n = 0;
        for (auto& l : lines) n += l.size() + 2;
        return n;
    }());
    EXPECT_EQ(lines[0], "       1.50000   :   1 Name");
    EXPECT_EQ(lines[1], "       3.00000   :   2 Label 198 .");
    EXPECT_EQ(lines[43], "       3.00000   :  44 Label 258 .");
    EXPECT_EQ(lines[60], " 61 :first text");
    EXPECT_EQ(lines[61], " 62 :");
    EXPECT_EQ(lines[79], "     120.00000   :  80");
    EXPECT_EQ(lines[113], "     171.00000   : 114");
    EXPECT_EQ(lines[139], "140 :");

    ParSet back;
    rdparn(path.c_str(), back.values.data(), back.texts.data(), kLen);
    for (int i : {1, 2, 10, 80, 130}) EXPECT_EQ(back.values[i - 1], p.values[i - 1]) << i;
    EXPECT_EQ(back.text(61), p.text(61));
    EXPECT_EQ(back.text(62), std::string(kLen, ' '));
}

TEST(ToolParams, TheReaderTakesLinesInOrder) {
    ZoneEnv env;
    std::string file;
    for (int i = 1; i <= 139; ++i) {
        char line[64];
        if (i == 61) std::snprintf(line, sizeof line, " 61 :");
        else if (i == 62) std::snprintf(line, sizeof line, " 62 : a:b");
        else if (i == 63) std::snprintf(line, sizeof line, "       0.00000   :  63 ");
        else std::snprintf(line, sizeof line, "%14.5f   : %3d label", 2.0 * i, 999);
        file += std::string(line) + "\r\n";
    }
    write_text(env.zone("outil3.par"), file);
    ParSet p;
    p.values[139] = 77.0f;
    rdpar(3, p.values.data(), p.texts.data(), kLen);
    EXPECT_EQ(p.values[0], 2.0f) << "a short file is no failure";
    EXPECT_EQ(p.values[129], 260.0f);
    EXPECT_EQ(p.values[139], 0.0f) << "parameter 140 was cleared";
    EXPECT_EQ(p.text(61), std::string(kLen, ' '));
    EXPECT_EQ(p.text(62), " a:b" + std::string(kLen - 4, ' '));
    EXPECT_EQ(p.text(63), std::string(kLen, ' '));

    // A line that is no number in a real's place ends the parse.
    std::string bad = file;
    // The value 10 belongs to parameter 5, and its replacement is 14 characters wide as well.
    // Parameters 1 to 4 are read before the parse ends, then 1 is set to 0 as the sign of failure.
    // Parameter 7 loses the 14 it held from the first read.
    bad.replace(bad.find("      10.00000"), 14, "abc           ");
    write_text(env.zone("outil3.par"), bad);
    rdpar(3, p.values.data(), p.texts.data(), kLen);
    EXPECT_EQ(p.values[0], 0.0f);
    EXPECT_EQ(p.values[3], 8.0f) << "values before the bad line stand";
    EXPECT_EQ(p.values[6], 0.0f);

    // A missing file: parameter 1 becomes 0, the rest is untouched.
    ParSet q;
    q.values[4] = 5.5f;
    q.values[0] = 1.0f;
    rdpar(4, q.values.data(), q.texts.data(), kLen);
    EXPECT_EQ(q.values[0], 0.0f);
    EXPECT_EQ(q.values[4], 5.5f);
}

TEST(ToolParams, AnUnwritableFileInvalidatesTheSet) {
    ZoneEnv env;
    ParSet p;
    p.values[0] = 1.0f;
    wrparn(env.dir().file("no/such/dir/x.par").c_str(), p.values.data(), p.texts.data(), kLen);
    EXPECT_EQ(p.values[0], 0.0f);
}

TEST(ToolParams, AWriteTheSystemRefusesInvalidatesTheSet) {
    if (!exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    ZoneEnv env;
    // wrpar makes the file name from the tool number, so a link of that name leads its output to
    // the device.
    std::filesystem::create_symlink("/dev/full", env.zone("outil3.par"));
    // A short set fails only at the close, a long one already on its lines.
    for (std::size_t text : {std::size_t{0}, std::size_t{kLen}}) {
        SCOPED_TRACE(text);
        ParSet p;
        for (int i = 1; i <= kToolParameters; ++i) {
            p.values[i - 1] = 1.0f;
            if (parameter_kind(i) == 2) p.set_text(i, std::string(text, 'x'));
        }
        wrpar(3, p.values.data(), p.texts.data(), kLen);
        EXPECT_EQ(p.values[0], 0.0f);
        EXPECT_EQ(p.values[43], 3.0f);
        EXPECT_EQ(p.values[1], 1.0f) << "nothing else changes";
    }
}

} // namespace
