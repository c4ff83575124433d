// Tool file names and the file kinds table.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "stores/filekinds.h"
#include "stores/toolnames.h"
#include "tests/stores/support_env.h"

namespace {

// Checks how tool numbers become file names and back, and how numeric file kinds expand to paths.
// A tool number packs two parts, n % 10000 before the dot and n / 10000 after it, and the path
// functions build on that text. Several functions fill fixed-length fields with blanks instead of
// ending them with a null, so those results are compared with explicit lengths.
TEST(ToolNames, NumberTexts) {
    struct Case {
        int n;
        const char* text;
    } cases[] = {{7, "7"}, {9999, "9999"}, {10000, "0.1"}, {3 + 2 * 10000, "3.2"}, {0, ""}, {123456789, "6789.12345"}};
    for (const Case& c : cases) {
        EXPECT_EQ(tool_number_str(c.n), c.text) << c.n;
        EXPECT_EQ(tool_file_base(c.n, ".inf"), std::string("outil") + c.text + ".inf");
    }
    char text[12];
    // The separator replaces the dot, and the field is filled to exactly 12 characters.
    tool_number_text(20003, "--", text, 12);
    EXPECT_EQ(std::string(text, 12), "3--2        ");
    tool_number_text(42, "--", text, 12);
    EXPECT_EQ(std::string(text, 12), "42          ");
}

TEST(ToolNames, PathsInTheZoneAndTheTemporaryDirectory) {
    ZoneEnv env;
    EXPECT_EQ(tool_path(3, ".par"), env.zone("outil3.par"));
    EXPECT_EQ(tool_path(10000, ".res"), env.zone("outil0.1.res"));
    // Number 0 has no digits in its name and lives in the temporary directory instead of the zone.
    EXPECT_EQ(tool_path(0, ".par"), env.tmp("outil.par"));
    char name[60];
    tool_file_name(9999, name, 60, ".par");
    std::string expected = env.zone("outil9999.par");
    EXPECT_EQ(std::string(name, expected.size()), expected);
    // The unsigned subtraction requires a zone path of at most 60 characters.
    EXPECT_EQ(std::string(name + expected.size(), 60 - expected.size()), std::string(60 - expected.size(), ' '));
    tool_file_name(0, name, 60, ".par");
    EXPECT_EQ(std::string(name, env.tmp("outil.par").size()), env.tmp("outil.par"));
    tool_file_name(10000, name, 60, ".mul");
    EXPECT_EQ(std::string(name, env.zone("outil0.1.mul").size()), env.zone("outil0.1.mul"));
}

TEST(ToolNames, NumberOfAPath) {
    struct Case {
        const char* path;
        int n;
    } cases[] = {{"/z/outil3.2.inf", 20003}, {"outil3.par", 3}, {"/z/outil.par", 0}, {"", 0},
                 {"/x/outil5/abc.inf", 0}, {"/x/outil5/outil12.res", 12}};
    for (const Case& c : cases) EXPECT_EQ(tool_number_of_path(c.path), c.n) << c.path;
}

TEST(FileKinds, NamesOfKindsForABase) {
    ZoneEnv env;
    char name[128];
    // This kind names one fixed file, so the base is ignored; the next one puts the base into its
    // pattern.
    EXPECT_EQ(file_kind_name(name, 1022, "whatever", 128), 0);
    EXPECT_EQ(std::string(name), env.zone("transfo.dat"));
    EXPECT_EQ(file_kind_name(name, 1012, "outil3", 128), 0);
    EXPECT_EQ(std::string(name), env.zone("outil3.par"));
    EXPECT_EQ(file_kind_name(name, 105, "zone", 128), 0);
    EXPECT_EQ(std::string(name), "data/zone.ref");
    // An unknown kind has the pattern *, which yields the base itself.
    EXPECT_EQ(file_kind_name(name, 4242, "plain.txt", 128), 0);
    EXPECT_EQ(std::string(name), "plain.txt");
    EXPECT_EQ(std::string(file_kind_pattern(4242 + 65536)), "*") << "codes are 16-bit";
    EXPECT_EQ(std::string(file_kind_pattern(1010 + 65536)), "$KMRZONE/*.res");
    EXPECT_EQ(std::string(file_kind_extension(1010)), "res");
    EXPECT_EQ(std::string(file_kind_extension(9)), "*");
    // The size argument is the limit, not the real buffer: outil3 fits into 16, the expanded name
    // does not.
    EXPECT_EQ(file_kind_name(name, 1012, "outil3", 16), -42);
    EXPECT_EQ(std::string(name), "outil3") << "the base name when both do not fit";
    EXPECT_EQ(file_kind_name(name, 1012, "b", 10), -42) << "the pattern alone does not fit";
}

} // namespace
