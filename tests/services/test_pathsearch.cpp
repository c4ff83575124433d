// File-name helpers: path-list search, its fallback, and deletion by name.
#include "services/pathsearch.h"
#include "tests/services/svcmore_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using svctest::file_present;
using svctest::set_env;
using svctest::write_file;

// Runs the file-name helpers against real files in a temporary directory and checks both the text
// they produce and their status code. SetUp creates d1 and d2/sub and lists d1 before d2 in
// TXTPATH, so the tests steer a "?TXT/" search by choosing which directory holds the file.
// resolve() wraps the fixed-width field interface, while expand_file_name, search_path_list and
// wfbdel are called directly. Status variables start at 99, a value no test expects, so a call
// that leaves the status unset is noticed.
class PathSearchTest : public svctest::TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        minimal_home();
        svctest::make_dir(path("d1"));
        svctest::make_dir(path("d2/sub"));
        // Has to follow TempDirTest::SetUp, whose clean_environment() removes names such as
        // TXTPATH and which creates the directory that path() needs.
        set_env("TXTPATH", path("d1") + ";" + path("d2"));
    }
    // expand_file_name_f into a field of `size`; the text without blanks.
    std::string resolve(const std::string& name, int& status, int size = 200) {
        // The '#' filling exposes missing padding: a field not blank-filled to its end would bring
        // '#' into the result.
        std::string field(static_cast<std::size_t>(size), '#');
        expand_file_name_f(name, field.data(), size, status);
        // For an all-blank field find_last_not_of gives npos, and npos + 1 wraps to 0, so the
        // result is an empty string.
        return field.substr(0, field.find_last_not_of(' ') + 1);
    }
};

TEST_F(PathSearchTest, FirstDirectoryHoldingTheFileWins) {
    write_file(path("d2/texte.fr"), "x");
    int status = 99;
    EXPECT_EQ(resolve("?TXT/texte.fr   ", status), path("d2") + "/texte.fr");
    EXPECT_EQ(status, 0);
    // The same name now exists in both directories, so list order alone decides: d1 hides the copy
    // in d2.
    write_file(path("d1/texte.fr"), "x");
    EXPECT_EQ(resolve("?TXT/texte.fr", status), path("d1") + "/texte.fr");
    EXPECT_EQ(status, 0);
}

TEST_F(PathSearchTest, FallbackIsTheFirstDirectory) {
    int status = 99;
    EXPECT_EQ(resolve("?TXT/texte.fr", status), path("d1") + "/texte.fr");
    EXPECT_EQ(status, -21);
    // Separators may be a comma followed by a blank, and a directory may end in a slash or
    // backslash; the result still has one slash before the name.
    set_env("TXTPATH", path("d1") + "/, " + path("d2") + "\\");
    EXPECT_EQ(resolve("?TXT/texte.fr", status), path("d1") + "/texte.fr");
    EXPECT_EQ(status, -21);
    write_file(path("d2/texte.fr"), "x");
    EXPECT_EQ(resolve("?TXT/texte.fr", status), path("d2") + "/texte.fr");
    EXPECT_EQ(status, 0);
}

TEST_F(PathSearchTest, RelativeNameWithSubdirectories) {
    write_file(path("d2/sub/prog.exe"), "x");
    set_env("EXEPATH", path("d1") + " " + path("d2"));
    int status = 99;
    // Here a blank separates the directories, and the doubled slash in the name comes out as one.
    EXPECT_EQ(resolve("?EXE/sub//prog.exe", status), path("d2") + "/sub/prog.exe");
    EXPECT_EQ(status, 0);
    char text[384];
    std::strcpy(text, "?EXE/sub/prog.exe");
    EXPECT_EQ(expand_file_name(text, 384), 0);
    EXPECT_EQ(std::string(text), path("d2") + "/sub/prog.exe");
}

TEST_F(PathSearchTest, QuestionMarkOnlyInLastElement) {
    set_env("XPATH", "l1;l2");
    int status = 99;
    // In the last element "?X" is replaced by the list's text, "l1;l2", without a search; -21 then
    // reports that no such file exists.
    EXPECT_EQ(resolve(dir_ + "/data/?X", status), dir_ + "/data/l1;l2");
    EXPECT_EQ(status, -21);
    char text[384];
    std::strcpy(text, "data/?X");
    EXPECT_EQ(expand_file_name(text, 384), -44);
}

TEST_F(PathSearchTest, PlainNames) {
    write_file(path("plain.txt"), "x");
    set_env("DIR", dir_);
    int status = 99;
    EXPECT_EQ(resolve("$DIR/plain.txt", status), path("plain.txt"));
    EXPECT_EQ(status, 0);
    // A missing file still yields the expanded name, so callers can use the text to create it; -21
    // tells them it is absent.
    EXPECT_EQ(resolve("$DIR/other.txt", status), path("other.txt"));
    EXPECT_EQ(status, -21);
    testing::internal::CaptureStderr();
    resolve("$NOTDEF/plain.txt", status);
    EXPECT_EQ(status, -21);
    char text[384] = "$NOTDEF/plain.txt";
    // The two interfaces report an undefined variable differently: -21 through the field version,
    // -43 from expand_file_name.
    EXPECT_EQ(expand_file_name(text, 384), -43);
    testing::internal::GetCapturedStderr();
    char missing[384];
    std::strcpy(missing, (dir_ + "/none").c_str());
    EXPECT_EQ(expand_file_name(missing, 384), -21);
}

TEST_F(PathSearchTest, Capacities) {
    int status = 99;
    resolve(std::string(384, 'a'), status);
    EXPECT_EQ(status, -42);
    // The name part alone fills all 20 characters of the field, so no directory could fit before
    // it.
    resolve("?TXT/" + std::string(20, 'f'), status, 20);
    EXPECT_EQ(status, -32);
    resolve("?TXT/" + std::string(10, 'f'), status, 20);  // directory + name too long
    EXPECT_EQ(status, -32);
    char text[400];
    // 382 characters and the zero byte fit in the 400-byte buffer, yet the name is refused: the
    // limit does not grow with the capacity passed in.
    std::strcpy(text, std::string(382, 'a').c_str());
    EXPECT_EQ(expand_file_name(text, 400), -42);
    char list[400];
    // The list has no zero byte, so its length has to come from the argument 385, which is over
    // the accepted size.
    std::memset(list, 'l', sizeof list);
    char field[20] = "x";
    search_path_list(list, field, status, 385, 20);
    EXPECT_EQ(status, -42);
}

TEST_F(PathSearchTest, EmptyListKeepsTheName) {
    set_env("EMPTYPATH", "");
    int status = 99;
    EXPECT_EQ(resolve("?EMPTY/f.txt", status), "f.txt");
    EXPECT_EQ(status, -21);
}

TEST_F(PathSearchTest, DeleteByName) {
    set_env("DIR", dir_);
    write_file(path("gone.txt"), "x");
    int status = 99;
    wfbdel("$DIR/gone.txt  ", status);
    EXPECT_EQ(status, 0);
    EXPECT_FALSE(file_present(path("gone.txt")));
    wfbdel("$DIR/gone.txt", status);
    EXPECT_EQ(status, -21);

    // A path list expanded as text holds a comma: the name is searched.
    set_env("LPATH", path("d1") + "," + path("d2"));
    write_file(path("d2/f.dat"), "x");
    wfbdel("?L/f.dat", status);
    EXPECT_EQ(status, 0);
    EXPECT_FALSE(file_present(path("d2/f.dat")));
}

TEST_F(PathSearchTest, DeleteNothingForAnIncompleteName) {
    // The placeholder of an undefined name could name a real file.
    write_file(path("victim"), "x");
    set_env("KMRNULL", path("victim"));
    int status = 99;
    testing::internal::CaptureStderr();
    wfbdel("$NOTDEF", status);
    EXPECT_EQ(status, -43);
    EXPECT_TRUE(file_present(path("victim")));
    set_env("LPATH", path("d1") + "," + path("d2"));
    set_env("KMRNULL", path("d2"));
    write_file(path("d2/f.dat"), "x");
    // Since ".." cancels the element before it, the rest would read "?L/f.dat", a name that does
    // delete d2/f.dat in the test above. The undefined element has to stop the deletion first.
    wfbdel("?L/$NOTDEF/../f.dat", status);
    EXPECT_NE(status, 0);
    EXPECT_TRUE(file_present(path("d2/f.dat")));
    wfbdel("$(DIR", status);
    EXPECT_EQ(status, -31);
    testing::internal::GetCapturedStderr();
}

} // namespace
