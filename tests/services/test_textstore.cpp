// Text store: loading rules of first and later files, references,
// conditions, program entries and the fatal load errors.
#include "services/alloc.h"
#include "services/environment.h"
#include "services/messages.h"
#include "services/textstore.h"
#include "tests/services/svcmore_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>
#include <string>

namespace {

using svctest::write_file;

// Loads small configuration files into a TextStore and checks which entries result, where they
// came from and how they are written back. load() writes a file and passes the current store_ to
// load_messages, so repeated calls in one test layer later files over the first, and value() and
// origin_of() read the outcome. Load errors end the process, so they are checked in death tests,
// or with a sink that throws. TearDown frees the store before the base class removes the
// directory.
class TextStoreTest : public svctest::TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        // Conditions on undefined variables consult the environment files.
        minimal_home();
    }
    void TearDown() override {
        // Tests that never load anything arrive here with a null store, which store_free accepts.
        store_free(store_);
        TempDirTest::TearDown();
    }
    TextStore* load(const std::string& name, const std::string& content) {
        write_file(path(name), content);
        // The first call passes null and so starts a new store. Later calls pass the store built
        // so far, which puts their file under the rules for later files.
        store_ = load_messages(store_, path(name).c_str());
        return store_;
    }
    std::string value(const char* section, const char* name) {
        const char* v = section_value(store_, find_section(store_, section), name);
        // The marker keeps a missing entry distinct from one whose value is empty.
        return v ? v : "<null>";
    }
    std::string origin_of(const char* section, const char* name) {
        StoreEntryHead* head = nullptr;
        char* v = get_entry_value(store_, find_section(store_, section), name, &head);
        std::string o;
        // The origin is looked up by position: the value's address is turned into an offset in the
        // text area, and the file and line are found from that.
        EXPECT_EQ(entry_origin(o, store_, text_position(store_, v)), 0);
        return o;
    }
    TextStore* store_ = nullptr;
};

TEST_F(TextStoreTest, FirstFileKeepsFirstDefinitionLaterFileTheLast) {
    load("a.cfg", "[s]\nA = 1\nA = 3\n");
    EXPECT_EQ(value("s", "A"), "1");
    EXPECT_EQ(origin_of("s", "A"), "from '" + path("a.cfg") + "' line 2");
    load("b.cfg", "[s]\nA = 2\nA = 4\n");
    EXPECT_EQ(value("s", "A"), "4");
    EXPECT_EQ(origin_of("s", "A"), "from '" + path("b.cfg") + "' line 3");
}

TEST_F(TextStoreTest, PlusRefersToTheReplacedValue) {
    // Within a first file "++" is read as one plus, and a single plus between other characters
    // stays as it is.
    load("a.cfg", "[p]\nP = x\nQ = a++b\nR = a+b\n");
    EXPECT_EQ(value("p", "Q"), "a+b");
    EXPECT_EQ(value("p", "R"), "a+b");
    // In a later file a single "+" stands for the value being replaced, so "+;y" over "x" gives
    // "x;y".
    load("b.cfg", "[p]\nP = +;y\n");
    EXPECT_EQ(value("p", "P"), "x;y");
    // The blank after the plus is kept, giving "x;y ;z", and the reference reaches back through
    // both earlier files. "++" still means a literal plus.
    load("c.cfg", "[p]\nP = + ;z\nQ = c++d\n");
    EXPECT_EQ(value("p", "P"), "x;y ;z");
    EXPECT_EQ(value("p", "Q"), "c+d");
}

TEST_F(TextStoreTest, ReferenceTextNamesThePositionOfTheReplacedVersion) {
    // Text area: the file name (rounded up to 4 bytes with its zero byte),
    // then head (12 bytes) + "P = x" + zero byte.
    std::string first = path("a.cfg");
    load("a.cfg", "[p]\nP = x\n");
    load("b.cfg", "[p]\nP = +;y\n");
    // A name of 21 characters takes (21 + 1 + 3) / 4 * 4 = 24 bytes; adding the 12-byte head puts
    // the entry's text at 36, written as 00000024.
    unsigned name_bytes = static_cast<unsigned>((first.size() + 1 + 3) / 4 * 4);
    char expected[64];
    std::snprintf(expected, sizeof expected, "P = +(%08X);y", name_bytes + 12);
    EXPECT_STREQ(section_entry(store_, 0, 0), expected);
}

TEST_F(TextStoreTest, CommentsBlanksAndLineShapes) {
    load("a.cfg",
         "ignored = before any section\n"
         "[s]\n"
         "  V = 1 # comment\n"
         "W = a##b\n"
         "# a whole comment line\n"
         "   \n"
         "//x = 2\n"
         "[" + std::string(40, 'n') + "]\n"
         "L = " + std::string(260, 'x') + "\n");
    // Only the comment is cut off, so the blank before "#" remains part of the value. A doubled
    // "##" stands for one "#" and starts no comment.
    EXPECT_EQ(value("s", "V"), "1 ");
    EXPECT_EQ(value("s", "W"), "a#b");
    EXPECT_STREQ(section_entry(store_, 0, 0), "  V = 1 ");
    // Comment lines and blank lines take no entry number, so "//x = 2" follows W directly as entry
    // 2.
    EXPECT_STREQ(section_entry(store_, 0, 2), "//x = 2");
    EXPECT_EQ(section_entry(store_, 0, 3), nullptr);
    // Section names are cut to 31 characters, so looking one up by its full 40 characters would be
    // a different text.
    EXPECT_EQ(std::string(section_name(store_, 1)), std::string(31, 'n'));
    // A line longer than 254 characters continues as the next line.
    EXPECT_EQ(value(section_name(store_, 1), "L").size(), 250u);
    // "L = " uses 4 of the 254 characters and leaves 250 for the value. The line has 264 in all,
    // so the last 10 become an entry of their own.
    EXPECT_STREQ(section_entry(store_, 1, 1), std::string(10, 'x').c_str());
}

TEST_F(TextStoreTest, RepeatedHeaderOpensSecondSectionInFirstFileOnly) {
    load("a.cfg", "[s]\nA = 1\n[s]\nB = 2\n");
    // With two sections of the same name the search returns the first, so B in section 1 is not
    // reached by name.
    EXPECT_EQ(find_section(store_, "s"), 0);
    EXPECT_STREQ(section_name(store_, 1), "s");
    // The later file's header reopens section 0, where C becomes entry 1, and no third section
    // appears.
    load("b.cfg", "[s]\nC = 3\n");
    EXPECT_STREQ(section_entry(store_, 0, 1), "C = 3");
    EXPECT_EQ(section_name(store_, 2), nullptr);
}

TEST_F(TextStoreTest, Conditions) {
    svctest::set_env("KMRFOO", "abc");
    // Comparisons work in parentheses or braces, and a bare name asks whether the variable is
    // defined. Blanks within the compared value are accepted; "a b c" simply does not equal "abc".
    load("a.cfg",
         "[s]\n"
         "/if (KMRFOO == abc)\nA = yes\n/else\nA = no\n/endif\n"
         "/if {KMRFOO != abc}\nB = yes\n/else\nB = no\n/endif\n"
         "/if KMRFOO\nC = set\n/endif\n"
         "/if KMRNOTSET\nD = set\n/if KMRFOO\nD = inner\n/endif\n/else\nD = unset\n/endif\n"
         "/if (KMRFOO == a b c)\nE = 1\n/endif\n");
    EXPECT_EQ(value("s", "A"), "yes");
    EXPECT_EQ(value("s", "B"), "no");
    EXPECT_EQ(value("s", "C"), "set");
    // The inner condition is true but lies in a skipped block, so it must not switch reading back
    // on. Its "/endif" closes only itself, and the "/else" still belongs to the outer condition.
    EXPECT_EQ(value("s", "D"), "unset");
    EXPECT_EQ(value("s", "E"), "<null>");
}

TEST_F(TextStoreTest, UndefinedVariableInComparisonIsOnlyAWarning) {
    testing::internal::CaptureStderr();
    load("a.cfg", "[s]\n/if (KMRFOO == abc)\nA = 1\n/endif\nB = 2\n");
    std::string err = testing::internal::GetCapturedStderr();
    // The failed comparison skips its block, and loading goes on to B after the "/endif".
    EXPECT_EQ(value("s", "A"), "<null>");
    EXPECT_EQ(value("s", "B"), "2");
    EXPECT_NE(err.find("load_messages: file '" + path("a.cfg") +
                       "' line 2, unknown variable : /if (KMRFOO == abc)"),
              std::string::npos)
        << err;
}

TEST_F(TextStoreTest, SevenNestedConditionsAreAccepted) {
    svctest::set_env("KMRFOO", "1");
    std::string text = "[s]\n";
    // Seven is the deepest nesting accepted; the first case of the fatal table opens an eighth and
    // is refused.
    for (int i = 0; i < 7; ++i) text += "/if KMRFOO\n";
    text += "A = deep\n";
    for (int i = 0; i < 7; ++i) text += "/endif\n";
    load("a.cfg", text);
    EXPECT_EQ(value("s", "A"), "deep");
}

struct FatalCase {
    const char* text;
    const char* message;
};
// GoogleTest finds this by its name and prints the message for a parameter instead of its raw
// bytes.
void PrintTo(const FatalCase& c, std::ostream* os) { *os << c.message; }

class TextStoreFatal : public TextStoreTest, public testing::WithParamInterface<FatalCase> {};

TEST_P(TextStoreFatal, EndsWithStatusMinusOne) {
    svctest::set_env("KMRFOO", "1");
    write_file(path("bad.cfg"), GetParam().text);
    std::string expected = "load_messages: file '" + path("bad.cfg") + "', line " + GetParam().message;
    // The load runs in a child process, where exit status -1 arrives as 255. The expected text is
    // searched for in standard error, so other output around it does no harm.
    EXPECT_EXIT(load_messages(nullptr, path("bad.cfg").c_str()), testing::ExitedWithCode(255),
                svctest::literal(expected));
}

INSTANTIATE_TEST_SUITE_P(
    Errors, TextStoreFatal,
    testing::Values(
        FatalCase{"[s]\n/if KMRFOO\n/if KMRFOO\n/if KMRFOO\n/if KMRFOO\n/if KMRFOO\n/if KMRFOO\n/if KMRFOO\n/if KMRFOO\n",
                  "9 : too many nested conditions: /if KMRFOO"},
        FatalCase{"[s]\n/else\n", "2 : '/else' without '/if'"},
        FatalCase{"[s]\n/endif\n", "2 : '/endif' without '/if'"},
        FatalCase{"[s]\n/include x\n", "2 : Unknown keyword : '/include x'"},
        FatalCase{"[s]\n/if (KMRFOO <> 1)\n", "2 : invalid condition: /if (KMRFOO <> 1)"},
        FatalCase{"[s]\n/if\n", "2 : invalid condition: /if"},
        FatalCase{"[s]\n/if KMRFOO\nA = 1\n", "-1 : '/if' without '/endif' at end of file."},
        FatalCase{"[s]\n/if KMRNOTSET\nA = 1\n", "3 : '/if' without '/endif'"}));

TEST_F(TextStoreTest, LaterFileLineWithoutAssignmentFailsTheLoad) {
    load("a.cfg", "[s]\nA = 1\n");
    // A later file changes entries by name, so a line without "=" gives it nothing to replace and
    // is fatal.
    write_file(path("b.cfg"), "[s]\njust a message\n");
    EXPECT_EXIT(load_messages(store_, path("b.cfg").c_str()), testing::ExitedWithCode(255),
                svctest::literal("trying to modify a non-parameter message: [s] just a message"));
}

struct LoadEnded {};
// A fatal sink is not expected to return; throwing leaves load_messages while keeping the test
// process alive.
[[noreturn]] void unwinding_sink(const char*) { throw LoadEnded{}; }

// A fatal sink that unwinds (as a test's or a fuzzer's does) finds the
// caller's store as it was before the refused load, and nothing being
// loaded any more.
TEST_F(TextStoreTest, ARefusedLaterFileLeavesTheCallersStoreItsOwn) {
    load("a.cfg", "[s]\nA = 1\n");
    // The valid line "B = 2" comes first, so the load is already under way when the bad line stops
    // it.
    write_file(path("b.cfg"), "[s]\nB = 2\njust a message\n");
    const std::uint32_t before = memory_in_use();
    // The sinks are shared by the whole process, so they are saved here and put back before the
    // results are checked.
    MessageSink fatal = fatal_sink, error = error_sink;
    fatal_sink = unwinding_sink;
    error_sink = [](const char*) {};
    EXPECT_THROW(load_messages(store_, path("b.cfg").c_str()), LoadEnded);
    fatal_sink = fatal;
    error_sink = error;
    EXPECT_EQ(store_being_loaded(), nullptr);
    // Not an exact comparison: memory taken by the interrupted load may still be counted, while a
    // drop would mean that the store itself was released.
    EXPECT_GE(memory_in_use(), before) << "the caller's store was freed";
    EXPECT_EQ(value("s", "A"), "1");
}

TEST_F(TextStoreTest, MissingFileLeavesStoreAsGiven) {
    EXPECT_EQ(load_messages(nullptr, path("none.cfg").c_str()), nullptr);
    load("a.cfg", "[s]\nA = 1\n");
    // The same pointer comes back, so assigning the result to store_ loses nothing when a file
    // does not exist.
    EXPECT_EQ(load_messages(store_, path("none.cfg").c_str()), store_);
}

TEST_F(TextStoreTest, ProgramEntries) {
    load("a.cfg", "[s]\nA = 1\n");
    // A program entry follows the rules of a later file: the plus takes the old text "1", and "+2"
    // gives "12", a joined text and not a sum. Leading blanks do not matter for finding A.
    EXPECT_EQ(set_parameter(store_, 0, "  A = +2"), 0);
    EXPECT_EQ(value("s", "A"), "12");
    StoreEntryHead* head = nullptr;
    // ASSERT stops the test here, because head is dereferenced in the next lines.
    ASSERT_NE(get_entry_value(store_, 0, "A", &head), nullptr);
    EXPECT_EQ(head->origin, -1);
    EXPECT_EQ(head->line, 0);
    EXPECT_EQ(head->flags, kEntryPersistent);
    EXPECT_EQ(set_parameter(store_, 0, "T = plain"), 0);
    EXPECT_EQ(origin_of("s", "T"), "set by program");
    EXPECT_EQ(set_parameter(store_, 0, "B = 3"), 0);
    EXPECT_EQ(value("s", "B"), "3");
    testing::internal::CaptureStderr();
    // The same mistake is fatal while loading a file, but here it is reported and returned as -1,
    // and the program goes on.
    EXPECT_EQ(set_parameter(store_, 0, "no assignment"), -1);
    EXPECT_NE(testing::internal::GetCapturedStderr().find(
                  "set_parameter : The program is trying to modify a non-parameter message: [s] no assignment"),
              std::string::npos);
    EXPECT_EQ(set_parameter(store_, 5, "C = 1"), -1);

    EXPECT_EQ(delete_parameter(store_, 0, "A"), 0);
    EXPECT_EQ(value("s", "A"), "<null>");
    // The deleted entry keeps its place with an empty text, so the numbers of the entries after it
    // do not change.
    EXPECT_STREQ(section_entry(store_, 0, 0), "");
    EXPECT_EQ(delete_parameter(store_, 0, "Z"), -2);

    // A, T and B occupy entries 0 to 2. Writing entry 4 leaves a gap at 3, which is filled with a
    // readable text so that it is not null.
    EXPECT_EQ(set_message(store_, 0, 4, "X = 9"), 0);
    EXPECT_STREQ(section_entry(store_, 0, 3), "undefined message");
    EXPECT_EQ(value("s", "X"), "9");
}

TEST_F(TextStoreTest, SelfReferenceEnds) {
    // A first file stores "+(...)" as read: one naming the entry's own text
    // must not resolve for ever.
    std::string name = path("a.cfg");
    // A is the first entry, so its text starts after the rounded file name and the 12-byte head.
    // That position goes into its own reference.
    unsigned own = static_cast<unsigned>((name.size() + 1 + 3) / 4 * 4 + 12);
    char text[64];
    std::snprintf(text, sizeof text, "[s]\nA = +(%08X)\n", own);
    load("a.cfg", text);
    EXPECT_EQ(value("s", "A"), "$(KMRNULL)");
    // A position beyond the text area is replaced the same way.
    load("b.cfg", "[s]\nB = x\n");
    EXPECT_EQ(set_parameter(store_, 0, "C = ++(00FFFFFF)"), 0);
    EXPECT_EQ(value("s", "C"), "+(00FFFFFF)");
}

TEST_F(TextStoreTest, WritingBack) {
    load("a.cfg", "[s]\nA = 1\nB = 2\n[t]\nC = 3\n");
    load("b.cfg", "[s]\nA = +x\n");
    EXPECT_EQ(set_parameter(store_, 0, "D = 4"), 0);
    // The switch is not tied to a store, so it is set back to 1 right after E, before it can
    // affect other entries or tests.
    set_persistent(0);
    EXPECT_EQ(set_parameter(store_, 0, "E = 5"), 0);
    set_persistent(1);
    EXPECT_EQ(store_parameters(store_, path("a.cfg").c_str()), 0);
    // Only what belongs to a.cfg is written: A keeps its own value 1 because the override came
    // from b.cfg, D is added as a persistent entry, and E is left out because it was set while
    // persistence was off.
    EXPECT_EQ(svctest::read_file(path("a.cfg")), "[s]\nA = 1\nB = 2\nD = 4\n[t]\nC = 3\n");
    EXPECT_EQ(store_messages(store_, path("all.cfg").c_str()), 0);
    // Here the current entries of all origins are written as stored, so A appears as "+x" with its
    // reference unresolved, and E is included.
    EXPECT_EQ(svctest::read_file(path("all.cfg")), "[s]\nA = +x\nB = 2\nD = 4\nE = 5\n[t]\nC = 3\n");
    EXPECT_FALSE(svctest::file_present(path("messages.tmp")));
    EXPECT_EQ(origin_of("t", "C"), "from '" + path("all.cfg") + "' line 7");
}

TEST(TextStoreNull, NullStoreAnswersNothing) {
    // The -1 can be passed on as a section number, as value() does without checking it first.
    EXPECT_EQ(find_section(nullptr, "s"), -1);
    EXPECT_EQ(section_value(nullptr, 0, "A"), nullptr);
    EXPECT_EQ(section_name(nullptr, 0), nullptr);
    EXPECT_EQ(store_free(nullptr), 0);
}

} // namespace
