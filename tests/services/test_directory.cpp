/*
 * Runs the directory services on real files under /tmp: wildcard matching, lists of entries,
 * existence and directory tests, creation of directories and the last name of the current one.
 * Each Directories case builds its entries in a fresh directory and names them by full path, or
 * changes into that directory to try relative paths; the teardown changes back and deletes it. A
 * list is opened, read to its end, counted and freed, and the fixed-length forms do the same
 * through statuses and blank-padded fields.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "services/alloc.h"
#include "services/directory.h"
#include "services/status.h"

namespace fs = std::filesystem;

namespace {

class Directories : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/kmr_dirs_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        ASSERT_NE(getcwd(cwd_, sizeof cwd_), nullptr);
    }
    // The way back comes first because a case may have changed into the directory about to be
    // deleted. Rights are added again since a directory made with 0555 can't be emptied by its
    // owner.
    void TearDown() override {
        if (chdir(cwd_) != 0) ADD_FAILURE() << "cannot go back to " << cwd_;
        std::error_code ec;
        fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add, ec);
        for (const auto& e : fs::recursive_directory_iterator(dir_, ec))
            if (e.is_directory()) fs::permissions(e.path(), fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(dir_, ec);
    }
    std::string at(const std::string& rel) const { return dir_ + "/" + rel; }
    void touch(const std::string& rel) const { std::ofstream(at(rel)) << "x"; }

    // Reads the list to its end and frees it. The count is the total, not what is left to read, so
    // it must still equal the names read. Sorting makes the result comparable, as directories give
    // their entries in no fixed order.
    std::vector<std::string> names_of(const char* path) {
        DirList* list = dir_list(path);
        EXPECT_NE(list, nullptr);
        std::vector<std::string> names;
        while (const char* n = dir_list_next(list)) names.emplace_back(n);
        EXPECT_EQ(dir_list_count(list), static_cast<int>(names.size()));
        EXPECT_EQ(dir_list_free(list), 0);
        std::sort(names.begin(), names.end());
        return names;
    }

    std::string dir_;
    char cwd_[4096];
};

TEST(PatternMatch, WildcardsAndCase) {
    struct Case {
        const char* pattern;
        const char* name;
        int case_sensitive;
        int expected;
    };
    // A match must cover the whole name: "*a" fails on "aaab" because of the b. A star can take no
    // character at all, as in "a**c" on "ac", and in "a*b*c" on "aXbYbc" the stars take X and Yb.
    const Case cases[] = {
        {"*", "", 1, 1},           {"", "", 1, 1},          {"", "a", 1, 0},
        {"a*", "abc", 1, 1},       {"*c", "abc", 1, 1},     {"*b*", "abc", 1, 1},
        {"a?c", "abc", 1, 1},      {"a?c", "ac", 1, 0},     {"*.res", "x.res", 1, 1},
        {"*.res", "x.resn", 1, 0}, {"ABC", "abc", 1, 0},    {"ABC", "abc", 0, 1},
        {"a**c", "ac", 1, 1},      {"*.*", "noext", 1, 0},  {"*a", "aaab", 1, 0},
        {"?", "", 1, 0},           {"a*b*c", "aXbYbc", 1, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(match_pattern(c.pattern, c.name, c.case_sensitive), c.expected)
            << c.pattern << " ~ " << c.name << " " << c.case_sensitive;
    // A null pattern or name counts as a match.
    EXPECT_EQ(match_pattern(nullptr, "x", 1), 1);
    EXPECT_EQ(match_pattern("x", nullptr, 1), 1);
}

TEST_F(Directories, ListsMatchingEntriesWithTheirDirectory) {
    touch("abc");
    touch("abd.res");
    touch("xyz.res");
    touch("Abe");
    ASSERT_EQ(mkdir(at("adir").c_str(), 0755), 0);

    // "Abe" stays out because case counts; "adir" is in because directories are listed like files.
    const std::string a = dir_ + "/a*";
    EXPECT_EQ(names_of(a.c_str()),
              (std::vector<std::string>{at("abc"), at("abd.res"), at("adir")}));
    const std::string res = "   " + dir_ + "/*.res";   // leading blanks skipped
    EXPECT_EQ(names_of(res.c_str()), (std::vector<std::string>{at("abd.res"), at("xyz.res")}));
    const std::string all = dir_ + "/*";
    EXPECT_EQ(names_of(all.c_str()).size(), 7u);          // "." and ".." are entries too

    ASSERT_EQ(chdir(dir_.c_str()), 0);
    // Names carry the directory part just as the pattern wrote it: none here, "./" in the next
    // line.
    EXPECT_EQ(names_of("a*"), (std::vector<std::string>{"abc", "abd.res", "adir"}));
    EXPECT_EQ(names_of("./x*"), (std::vector<std::string>{"./xyz.res"}));
}

TEST_F(Directories, EmptyOrUnreadableGivesAnEmptyList) {
    // A path that gives nothing still yields a list, which must be freed; a null list is answered
    // with -1 or a null name.
    for (const char* path : {"", "    ", "/nonexistent_kmr_dir/*"}) {
        DirList* list = dir_list(path);
        ASSERT_NE(list, nullptr) << path;
        EXPECT_EQ(dir_list_count(list), 0);
        EXPECT_EQ(dir_list_next(list), nullptr);
        EXPECT_EQ(dir_list_free(list), 0);
    }
    EXPECT_EQ(dir_list_count(nullptr), -1);
    EXPECT_EQ(dir_list_next(nullptr), nullptr);
    EXPECT_EQ(dir_list_free(nullptr), -1);
}

TEST_F(Directories, ListGrowsPastItsFirstSlots) {
    std::set<std::string> expected;
    for (int i = 0; i < 120; ++i) {
        touch("f" + std::to_string(i));
        expected.insert(at("f" + std::to_string(i)));
    }
    const std::uint32_t all = memory_all_in_use();
    const std::string pattern = dir_ + "/f*";
    const std::vector<std::string> names = names_of(pattern.c_str());
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()), expected);
    EXPECT_EQ(memory_all_in_use(), all);   // the list and its slots given back
}

TEST_F(Directories, ExistenceIsAnExactCaseMatchAndAcceptsWildcards) {
    touch("file.txt");
    EXPECT_EQ(path_exists(at("file.txt").c_str()), 1);
    EXPECT_EQ(path_exists(at("FILE.TXT").c_str()), 0);
    EXPECT_EQ(path_exists(at("*.txt").c_str()), 1);
    EXPECT_EQ(path_exists(at("*.res").c_str()), 0);
    EXPECT_EQ(path_exists(at("").c_str()), 0);   // ends with "/"
    EXPECT_EQ(path_exists(at("nothere/file.txt").c_str()), 0);
}

TEST_F(Directories, DirectoryTestNormalisesSeparators) {
    ASSERT_EQ(mkdir(at("sub").c_str(), 0755), 0);
    touch("plain");
    EXPECT_EQ(is_directory(at("sub").c_str()), 1);
    // Each run of separators becomes one "/", so the path ends in /sub/. The native form below
    // gets its backslash unchanged, and here that is an ordinary character of a file name.
    EXPECT_EQ(is_directory((dir_ + "//sub\\").c_str()), 1);
    EXPECT_EQ(is_directory(at("plain").c_str()), 0);
    EXPECT_EQ(is_directory(at("none").c_str()), 0);
    EXPECT_EQ(is_directory_native((dir_ + "\\sub").c_str()), 0);

    char out[32];
    // Slashes and backslashes count as one kind: the mixed pair before d is a single run and
    // becomes one "/". The closing separator is kept.
    normalise_separators("a//b\\\\c/\\d/", out);
    EXPECT_STREQ(out, "a/b/c/d/");
}

TEST_F(Directories, MakeDirsCreatesEveryMissingPart) {
    ASSERT_EQ(mkdir(at("a").c_str(), 0755), 0);
    EXPECT_EQ(make_dirs(at("a/b/c").c_str()), 0);
    EXPECT_EQ(is_directory(at("a/b").c_str()), 1);
    EXPECT_EQ(is_directory(at("a/b/c").c_str()), 1);
    EXPECT_EQ(make_dirs(at("a/b/c").c_str()), 0);                  // already there
    EXPECT_EQ(make_dirs((dir_ + "\\x\\\\y/").c_str()), 0);         // separators normalised
    EXPECT_EQ(is_directory(at("x/y").c_str()), 1);

    ASSERT_EQ(chdir(dir_.c_str()), 0);
    EXPECT_EQ(make_dirs("r1/r2"), 0);                               // relative: first part too
    EXPECT_EQ(is_directory(at("r1/r2").c_str()), 1);

    touch("file");
    // A plain file stands where a directory is needed, so nothing can be made below it.
    EXPECT_EQ(make_dirs(at("file/sub").c_str()), -1);
    EXPECT_EQ(make_dirs(""), -1);
}

TEST_F(Directories, MakeDirectoryNativeSucceedsOnlyWhenTheDirectoryIsThere) {
    EXPECT_EQ(make_directory_native(at("new").c_str()), 0);
    EXPECT_EQ(is_directory(at("new").c_str()), 1);
    // Unlike make_dirs, which gives 0 for a directory already there, this makes one level and
    // fails if it exists or its parent is missing.
    EXPECT_EQ(make_directory_native(at("new").c_str()), -1);        // exists already
    EXPECT_EQ(make_directory_native(at("no/such/parent").c_str()), -1);
    EXPECT_EQ(make_directory((dir_ + "//new2").c_str()), 0);
    EXPECT_EQ(is_directory(at("new2").c_str()), 1);

    // Root may write in a directory without write permission, so the refusal can be tried by other
    // users only.
    if (geteuid() != 0) {
        // Refused for lack of rights: the directory is not there, so failure.
        ASSERT_EQ(mkdir(at("locked").c_str(), 0555), 0);
        EXPECT_EQ(make_directory_native(at("locked/inner").c_str()), -1);
        EXPECT_EQ(make_dirs(at("locked/inner/deeper").c_str()), -1);
        EXPECT_EQ(is_directory(at("locked/inner").c_str()), 0);
    }
}

TEST_F(Directories, CurrentDirectoryLastName) {
    ASSERT_EQ(mkdir(at("leaf").c_str(), 0755), 0);
    ASSERT_EQ(chdir(at("leaf").c_str()), 0);
    char buffer[kDirPathMax + 1];
    const char* last = cwd_last_name(buffer);
    ASSERT_NE(last, nullptr);
    EXPECT_STREQ(last, "leaf");

    char field[8];
    int status = 1;
    cwd_last_name_f(field, 8, status);
    EXPECT_EQ(status, kStatusOk);
    EXPECT_EQ(std::string(field, 8), "leaf    ");
    // "leaf" needs 4 characters: in a field of 3 it is refused and the field blanked, not cut to
    // "lea".
    cwd_last_name_f(field, 3, status);
    EXPECT_EQ(status, kTooLong);
    EXPECT_EQ(std::string(field, 3), "   ");
}

TEST_F(Directories, FixedLengthListWrappers) {
    touch("one");
    DirList* list = dir_list(at("one").c_str());
    int count = -1, status = 1;
    dir_list_count_f(list, count, status);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(status, kStatusOk);

    std::string small(4, '#');
    // The refused name is used up all the same: the next call finds the end of the list, not this
    // name again.
    dir_list_next_f(list, &small[0], 4, status);   // the name is longer than 4
    EXPECT_EQ(status, kTooLong);
    EXPECT_EQ(small, "    ");
    dir_list_next_f(list, &small[0], 4, status);   // the end frees the list
    EXPECT_EQ(status, kNotOpen);
    EXPECT_EQ(list, nullptr);

    list = dir_list(at("one").c_str());
    std::string field(200, '#');
    dir_list_next_f(list, &field[0], 200, status);
    EXPECT_EQ(status, kStatusOk);
    EXPECT_EQ(field, at("one") + std::string(200 - at("one").size(), ' '));
    dir_list_free_f(list, status);
    EXPECT_EQ(status, kStatusOk);
    EXPECT_EQ(list, nullptr);
    dir_list_free_f(list, status);
    EXPECT_EQ(status, kNotOpen);
    // For a null list the count is 0 and the status tells; dir_list_count gives -1.
    dir_list_count_f(list, count, status);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(status, kNotOpen);
}

} // namespace

namespace {

TEST_F(Directories, FixedLengthListExpandsItsPattern) {
    touch("alpha");
    touch("beta");
    ASSERT_EQ(setenv("KMR_DIRLIST_TEST", dir_.c_str(), 1), 0);
    DirList* list = nullptr;
    int status = 1;
    // The variable is expanded and the blanks at the end are dropped before the list is made; with
    // them the pattern would not match "alpha".
    dir_list_f("$KMR_DIRLIST_TEST/al*     ", list, status);
    EXPECT_EQ(status, kStatusOk);
    ASSERT_NE(list, nullptr);
    std::string field(64, '#');
    dir_list_next_f(list, &field[0], 64, status);
    EXPECT_EQ(status, kStatusOk);
    EXPECT_EQ(field.substr(0, field.find_last_not_of(' ') + 1), at("alpha"));
    dir_list_next_f(list, &field[0], 64, status);
    EXPECT_EQ(status, kNotOpen);
    EXPECT_EQ(list, nullptr);

    // A pattern longer than the 128-character field: the expansion's status.
    dir_list_f(std::string(140, 'x'), list, status);
    EXPECT_EQ(status, kTooLong);
    EXPECT_EQ(list, nullptr);
    // The process environment outlives the test, so the variable is taken out again.
    unsetenv("KMR_DIRLIST_TEST");
}

} // namespace
