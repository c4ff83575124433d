// Label texts: lines by number, the "No text" line, the cache limits and
// the label table.
#include "services/labels.h"
#include "tests/services/svcmore_support.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using svctest::write_file;

// Exceeding a cache limit ends the process, so those cases run in this separate program.
const std::string kProbe = std::string(KMR_BUILD_DIR) + "/tests/services/svcmore_probe";

// Sets up two directories as the text search path and French as the language, which selects the
// .fr files that the tests write.
class LabelTest : public svctest::TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        minimal_home();
        svctest::make_dir(path("t1"));
        svctest::make_dir(path("t2"));
        svctest::set_env("TXTPATH", path("t1") + ";" + path("t2"));
        svctest::set_env("KMRLANG", "fr");
    }
    // Returns one label line and checks on the way that everything after the reported length is
    // blank, so each test using it also covers the padding.
    std::string line(const std::string& name, int n) {
        char out[80];
        int length = -1;
        chtext(name, n, out, sizeof out, length);
        EXPECT_EQ(std::string(out + length, sizeof out - static_cast<std::size_t>(length)),
                  std::string(sizeof out - static_cast<std::size_t>(length), ' '));
        return std::string(out, static_cast<std::size_t>(length));
    }
};

TEST_F(LabelTest, LinesByNumberAndTheNoTextLine) {
    std::string file = path("t2/five.txt");
    write_file(file, "one\r\ntwo\r\nthree  \r\nfour\r\n" + std::string(80, 'w') + "\r\n");
    // Trailing blanks are dropped from the file name and from the line alike.
    EXPECT_EQ(line(file + "   ", 3), "three");
    // A line is cut to 70 characters, although the output has room for 80.
    EXPECT_EQ(line(file, 5), std::string(70, 'w'));
    // Lines count from 1, so 0 is outside the file just like 6, one past the last line.
    EXPECT_EQ(line(file, 0), "No text in file \"" + file + "\" at line 0");
    EXPECT_EQ(line(file, 6), "No text in file \"" + file + "\" at line 6");
}

TEST_F(LabelTest, MissingFileIsReportedOnTheFirstRequestOnly) {
    std::string file = "none.txt";
    EXPECT_EQ(line(file, 2), "No text in file \"none.txt\" at line 2         (file not found)");
    // The failed load is remembered between calls, so the second request gets the plain text
    // without the note. The name must not have been requested earlier in the same process.
    EXPECT_EQ(line(file, 2), "No text in file \"none.txt\" at line 2");
}

TEST_F(LabelTest, TextgThroughThePathList) {
    // The file exists only in the second directory, so the search has to go past the first.
    write_file(path("t2/textg.fr"), "a\nb\nc\n");
    char out[10];
    int length = 0;
    chtext_textg(2, out, sizeof out, length);
    EXPECT_EQ(std::string(out, sizeof out), "b         ");
    EXPECT_EQ(length, 1);
}

TEST_F(LabelTest, LabelTableFromFixedLayout) {
    // The text takes the first 70 columns and the number after it gives the label length. The 12
    // therefore cuts this label before its dots.
    std::string first = "Tool diameter . . . . ";
    first.resize(70, ' ');
    std::string second = "Corner radius";
    second.resize(70, ' ');
    write_file(path("t1/texte.fr"), first + "12\r\n" + second + " 0\r\nshort\r\n");
    texte_load();
    EXPECT_EQ(std::string(texte_label(1).text, 70), first);
    EXPECT_EQ(texte_label(1).length, 12);
    // A 0 in the number column means that the length is taken from the text: "Corner radius" has
    // 13 characters. The short third line, which has no number at all, is treated the same way.
    EXPECT_EQ(texte_label(2).length, 13);
    EXPECT_EQ(std::string(texte_label(3).text, 5), "short");
    EXPECT_EQ(texte_label(3).length, 5);
    // Asking for a label past the loaded lines is allowed and gives length 0, even for a number as
    // high as 401.
    EXPECT_EQ(texte_label(4).length, 0);
    EXPECT_EQ(texte_label(401).length, 0);
}

TEST_F(LabelTest, TextFileLoad) {
    write_file(path("t1/list.txt"), "a\nbb\nccc\n");
    char lines[3][2];
    int count = -1, status = -1;
    text_file_load(path("t1/list.txt"), &lines[0][0], 2, 3, count, status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(count, 3);
    // Each row holds exactly 2 characters with no terminating zero: "a" is padded and "ccc" is
    // cut.
    EXPECT_EQ(std::string(&lines[0][0], 6), "a bbcc");
    // With room for 2 of the 3 lines, the call keeps those two and reports -1. A missing file
    // gives 1 and a count of 0.
    text_file_load(path("t1/list.txt"), &lines[0][0], 2, 2, count, status);
    EXPECT_EQ(status, -1);
    EXPECT_EQ(count, 2);
    text_file_load(path("t1/none.txt"), &lines[0][0], 2, 2, count, status);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(count, 0);
}

TEST_F(LabelTest, CacheLimitsEndTheProgram) {
    svctest::make_dir(path("work"));
    std::vector<std::string> args = {"chtext", "1"};
    // The names f0 to f10 make 11 files. None of them is written, so a file that cannot be found
    // still takes one of the 10 places.
    for (int i = 0; i < 11; ++i) args.push_back("f" + std::to_string(i));
    std::vector<std::string> env = {"KMRHOME=" + path("home"), "ENVPATH="};
    svctest::RunResult r = svctest::run_program(kProbe, args, path("work"), env);
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("Cannot load \"f10\" - maximum of 10 files only."), std::string::npos) << r.out;

    std::string big;
    // The loaded files share one array of 1000 lines. The first 600 fit, but the second file would
    // bring the total to 1200.
    for (int i = 0; i < 600; ++i) big += "line\n";
    write_file(path("work/big1"), big);
    write_file(path("work/big2"), big);
    r = svctest::run_program(kProbe, {"chtext", "1", "big1", "big2"}, path("work"), env);
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("Internal array \"texte\" too small (1000) to load file \"big2\"."), std::string::npos)
        << r.out;
}

} // namespace
