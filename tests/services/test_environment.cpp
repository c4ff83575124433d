// Environment: layering of the process environment and the environ.cfg
// files, origins, and the work zone's temporary directory.
#include "services/environment.h"
#include "services/textstore.h"
#include "tests/services/svcmore_support.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <set>
#include <string>

namespace {

using svctest::read_file;
using svctest::set_env;
using svctest::write_file;

// A request loads the files, so a test writes them and sets KMRHOME before it asks for its first
// variable.
class EnvironmentTest : public svctest::TempDirTest {
protected:
    void home(const std::string& content) {
        svctest::make_dir(path("home/config"));
        write_file(path("home/config/environ.cfg"), content);
        set_env("KMRHOME", path("home") + "/");
    }
    void env_dir(const std::string& name, const std::string& content) {
        svctest::make_dir(path(name));
        write_file(path(name + "/environ.cfg"), content);
    }
    // Turns a null result into "<null>", which can be compared and told from an empty value.
    static std::string var(const char* name) {
        const char* v = get_variable(name);
        return v ? v : "<null>";
    }
};

TEST_F(EnvironmentTest, ProcessEnvironmentComesFirst) {
    home("[var]\nKMRX = from file\nKMRY = file only   \n");
    set_env("ENVPATH", "");
    set_env("KMRX", "from env");
    EXPECT_EQ(var("KMRX"), "from env");
    EXPECT_EQ(var("KMRY"), "file only");
    std::string origin;
    EXPECT_EQ(variable_origin(origin, "KMRX", get_variable("KMRX")), 0);
    EXPECT_EQ(origin, "from environment");
    EXPECT_EQ(variable_origin(origin, "KMRY", get_variable("KMRY")), 0);
    // Lines are counted from 1 with the section header: [var] is 1, KMRX 2, KMRY 3.
    EXPECT_EQ(origin, "from '" + path("home/config/environ.cfg") + "' line 3");
    EXPECT_EQ(var("WINDOWS"), "1");
    EXPECT_EQ(var("PC"), "1");
    EXPECT_EQ(variable_origin(origin, "PC", get_variable("PC")), 0);
    EXPECT_EQ(origin, "set by program");
}

TEST_F(EnvironmentTest, ThreeEnvDirectoriesLoadLastFirst) {
    // The list is split at semicolons and blanks, and d2 may end with a slash. Files load as home,
    // d3, d2, d1; "+," adds to the value so far, giving home,d3,d2,d1, while the plain ALL is
    // replaced each time and ends as d1.
    home("[var]\nORDER = home\nALL = home\n[path]\nENV = " + path("d1") + ";" + path("d2") + "/ " + path("d3") + "\n");
    env_dir("d1", "[var]\nORDER = +,d1\nALL = d1\n");
    env_dir("d2", "[var]\nORDER = +,d2\nALL = d2\n");
    env_dir("d3", "[var]\nORDER = +,d3\nALL = d3\n[path]\nTXT = t1;t2\n");
    EXPECT_EQ(var("ORDER"), "home,d3,d2,d1");
    EXPECT_EQ(var("ALL"), "d1");
    const char* txt = get_path_list("TXT");
    ASSERT_NE(txt, nullptr);
    EXPECT_STREQ(txt, "t1;t2");
    std::string origin;
    EXPECT_EQ(path_list_origin(origin, "TXT", txt), 0);
    EXPECT_EQ(origin, "from '" + path("d3") + "/environ.cfg' line 5");
    // Set after the files were loaded, yet it wins: the process environment is looked up at the
    // request, under the list's name with PATH added.
    set_env("TXTPATH", "e1");
    EXPECT_STREQ(get_path_list("TXT"), "e1");
    EXPECT_EQ(path_list_origin(origin, "TXT", get_path_list("TXT")), 0);
    EXPECT_EQ(origin, "from environment 'TXTPATH'");
    EXPECT_EQ(get_path_list(nullptr), nullptr);
}

TEST_F(EnvironmentTest, EnvListFromProcessEnvironmentAndMissingFiles) {
    home("[var]\nA = home\n");
    env_dir("d1", "[var]\nA = d1\n");
    // A comma separates as well. The directory nowhere doesn't exist and is passed over; d1 stands
    // first, loads last and so overrides the home value.
    set_env("ENVPATH", path("d1") + "," + path("nowhere") + ";" + path("home/config"));
    EXPECT_EQ(var("A"), "d1");
}

TEST_F(EnvironmentTest, FirstFileWithoutVarSection) {
    // Without a [var] section in the first file the program doesn't set WINDOWS and PC either.
    home("[path]\nENV =\n");
    set_env("ENVPATH", "");
    EXPECT_EQ(var("WINDOWS"), "<null>");
    EXPECT_EQ(var("PC"), "<null>");
}

TEST_F(EnvironmentTest, ConditionsWhileLoadingDoNotReload) {
    // The first file asks for names the process environment does not hold:
    // they are answered from what is loaded so far.
    home("[var]\nBASE = yes\n/if (BASE == yes)\nSEEN = base\n/endif\n/if NOTHERE\nSEEN = wrong\n/endif\n"
         "[path]\nENV = " + path("d1") + "\n");
    env_dir("d1", "[var]\n/if (SEEN == base)\nLATER = ok\n/endif\n");
    testing::internal::CaptureStderr();
    EXPECT_EQ(var("SEEN"), "base");
    EXPECT_EQ(var("LATER"), "ok");
    testing::internal::GetCapturedStderr();
}

TEST_F(EnvironmentTest, SmallHelpers) {
    char text[] = "  NAME = some value  ";
    char* name = nullptr;
    char* value = nullptr;
    EXPECT_EQ(split_assignment(text, &name, &value), 0);
    EXPECT_STREQ(name, "NAME");
    EXPECT_STREQ(value, "some value");
    char plain[] = "no assignment";
    // A text without an assignment clears both pointers, which still held the parts of the first
    // call.
    EXPECT_EQ(split_assignment(plain, &name, &value), -1);
    EXPECT_EQ(name, nullptr);
    EXPECT_EQ(value, nullptr);
    char blanks[] = "\t x \t";
    EXPECT_STREQ(trim_blanks(blanks), "x");
    EXPECT_EQ(config_value("Kelmor files names", "res"), nullptr);
}

TEST_F(EnvironmentTest, ConfigurationStoresLoadOnlyOnRequest) {
    home("[var]\n");
    set_env("ENVPATH", "");
    env_dir("c1", "[Kelmor files names]\nres = c1\n");
    env_dir("c2", "[Kelmor files names]\nres = c2\n");
    EXPECT_EQ(config_value("Kelmor files names", "res"), nullptr);
    EXPECT_EQ(load_config_dirs((path("c1") + ";" + path("c2")).c_str(), "environ.cfg"), 0);
    EXPECT_STREQ(config_value("Kelmor files names", "res"), "c1");
    free_config_dirs();
    EXPECT_EQ(config_value("Kelmor files names", "res"), nullptr);

    // The single-file store is separate from the directories store just freed; an entry is the
    // whole line, a value the part after the sign.
    EXPECT_EQ(load_config_file(path("c2").c_str(), "environ.cfg"), 0);
    EXPECT_STREQ(config_file_entry("Kelmor files names", 0), "res = c2");
    EXPECT_STREQ(config_file_value("Kelmor files names", "res"), "c2");
    EXPECT_EQ(load_config_file(path("c2").c_str(), "missing.cfg"), -1);
    free_config_file();
    EXPECT_EQ(config_file_entry("Kelmor files names", 0), nullptr);
}

TEST_F(EnvironmentTest, ForEachVariable) {
    home("[var]\nA = 1\nB = 2\nC = 3\n");
    set_env("ENVPATH", "");
    std::string seen;
    int answer = for_each_variable(
        [](const char* n, const char* v, void* user) {
            *static_cast<std::string*>(user) += std::string(n) + "=" + v + ";";
            // A nonzero answer ends the walk and becomes the result, so C is never visited; the
            // order is that of the file.
            return std::string(n) == "B" ? 7 : 0;
        },
        &seen);
    EXPECT_EQ(answer, 7);
    EXPECT_EQ(seen, "A=1;B=2;");
}

TEST_F(EnvironmentTest, LoadingFailuresAreFatal) {
    // EXPECT_EXIT runs the call in a child process, so the exit and whatever was loaded there
    // don't touch the test itself. The cases thus each start unloaded: no KMRHOME, then a home
    // without its file, then a home that names no further directories.
    EXPECT_EXIT(get_variable("NOTSET"), testing::ExitedWithCode(255),
                "The environment variable 'KMRHOME' is not defined");
    set_env("KMRHOME", path("nohome"));
    EXPECT_EXIT(get_variable("NOTSET"), testing::ExitedWithCode(255),
                svctest::literal("Error loading '" + path("nohome") + "/config/environ.cfg'"));
    home("[var]\n");
    EXPECT_EXIT(get_variable("NOTSET"), testing::ExitedWithCode(255),
                svctest::literal("Error loading 'environ.cfg' files"));
}

// ------------------------------------------------------------------ TMP
class TmpTest : public EnvironmentTest {
protected:
    void SetUp() override {
        EnvironmentTest::SetUp();
        home("[var]\n");
        set_env("ENVPATH", "");
        svctest::make_dir(path("zone"));
        svctest::make_dir(path("conf"));
        set_env("KMRZONE", path("zone"));
        set_env("KMRCONF", path("conf"));
        // Not created here: the code under test makes it together with the numbered directory.
        set_env("KMRTMP", path("tmp"));
    }
};

TEST_F(TmpTest, CounterHolding1fGivesZone20) {
    // The counter is hexadecimal: 1f + 1 = 20. The new number is written in eight digits to the
    // counter, for the next zone, and to the zone's own file, for later runs.
    write_file(path("conf/workzone.num"), "1f\r\n");
    EXPECT_EQ(var("TMP"), path("tmp") + "/00000020");
    EXPECT_EQ(read_file(path("conf/workzone.num")), "00000020\r\n");
    EXPECT_EQ(read_file(path("zone/workzone.num")), "00000020\r\n");
    EXPECT_TRUE(svctest::file_present(path("tmp/00000020")));
    std::string origin;
    EXPECT_EQ(variable_origin(origin, "TMP", get_variable("TMP")), 0);
    EXPECT_EQ(origin, "set by program");
    // Computed once: a second request does not count again.
    EXPECT_EQ(var("TMP"), path("tmp") + "/00000020");
    EXPECT_EQ(read_file(path("conf/workzone.num")), "00000020\r\n");
}

TEST_F(TmpTest, CounterWithoutNumberGivesZoneOne) {
    for (const char* content : {"", "zz\n"}) {
        // Forgets the TMP of the first turn. The zone's file has to go too, or its number would be
        // kept and the counter not read.
        env_testing::reset();
        std::remove(path("zone/workzone.num").c_str());
        write_file(path("conf/workzone.num"), content);
        EXPECT_EQ(var("TMP"), path("tmp") + "/00000001") << content;
    }
}

TEST_F(TmpTest, ExistingZoneKeepsItsNumber) {
    // The zone's own number wins, with its blanks and line end dropped; the counter stays at 5, as
    // no number is drawn.
    write_file(path("zone/workzone.num"), "0000abcd  \r\n");
    write_file(path("conf/workzone.num"), "5\n");
    EXPECT_EQ(var("TMP"), path("tmp") + "/0000abcd");
    EXPECT_EQ(read_file(path("conf/workzone.num")), "5\n");
}

TEST_F(TmpTest, FallbackCounterUnderHome) {
    // Without KMRCONF the counter is sought in client/kmrconf under KMRHOME; 9 + 1 is a in
    // hexadecimal.
    svctest::unset_env("KMRCONF");
    svctest::make_dir(path("home/client/kmrconf"));
    write_file(path("home/client/kmrconf/workzone.num"), "9\n");
    EXPECT_EQ(var("TMP"), path("tmp") + "/0000000a");
}

TEST_F(TmpTest, KmrTmpDirIsTakenAsItIs) {
    // The name is returned with no number drawn, no directory made and no zone file written.
    set_env("KMRTMPDIR", path("direct"));
    write_file(path("conf/workzone.num"), "1\n");
    EXPECT_EQ(var("TMP"), path("direct"));
    EXPECT_FALSE(svctest::file_present(path("direct")));
    EXPECT_FALSE(svctest::file_present(path("zone/workzone.num")));
    std::string origin;
    EXPECT_EQ(variable_origin(origin, "TMP", get_variable("TMP")), 0);
    EXPECT_EQ(origin, "from environment variable KMRTMPDIR");
}

TEST_F(TmpTest, DeletedDirectoryIsCreatedAgain) {
    write_file(path("conf/workzone.num"), "1\n");
    std::string tmp = var("TMP");
    // The name is remembered, but the directory is checked at each request and made again if gone.
    ASSERT_EQ(::rmdir(tmp.c_str()), 0);
    EXPECT_EQ(var("TMP"), tmp);
    EXPECT_TRUE(svctest::file_present(tmp));
}

TEST_F(TmpTest, FailuresAreFatal) {
    write_file(path("conf/workzone.num"), "1\n");
    svctest::unset_env("KMRTMP");
    // What the child process writes to disk stays, although its memory doesn't: this case leaves
    // the zone's number file behind, and with that file there a later case would not read the
    // counter.
    EXPECT_EXIT(get_variable("TMP"), testing::ExitedWithCode(255), "temporary directory");
    set_env("KMRTMP", path("tmp"));
    svctest::unset_env("KMRZONE");
    EXPECT_EXIT(get_variable("TMP"), testing::ExitedWithCode(255), "KMRZONE is not defined");
    set_env("KMRZONE", path("zone"));
    std::remove(path("conf/workzone.num").c_str());
    std::remove(path("zone/workzone.num").c_str());  // left by the first case
    EXPECT_EXIT(get_variable("TMP"), testing::ExitedWithCode(255),
                svctest::literal("Error reading '" + path("conf/workzone.num") + "' file"));
    // With the zone's file gone the counter is read afresh: 1 + 1 gives the 00000002 of the
    // message. A plain file at tmp then blocks the directory.
    write_file(path("conf/workzone.num"), "1\n");
    write_file(path("tmp"), "a file where the directory should be");
    EXPECT_EXIT(get_variable("TMP"), testing::ExitedWithCode(255),
                svctest::literal("Could not create temporary directory '" + path("tmp") + "/00000002'"));
}

TEST_F(TmpTest, ConcurrentNewZonesGetDistinctNumbers) {
    // Processes starting at once in new zones share the counter file: each
    // must get a number of its own.
    constexpr int kProcesses = 8;
    write_file(path("conf/workzone.num"), "0\n");
    std::vector<pid_t> children;
    for (int i = 0; i < kProcesses; ++i) {
        std::string zone = path("zone" + std::to_string(i));
        svctest::make_dir(zone);
        // The parent has asked for no variable yet, so each child loads and draws for itself. Each
        // has a zone of its own, since a shared one would hand the first number to the others.
        pid_t pid = ::fork();
        if (pid == 0) {
            set_env("KMRZONE", zone);
            const char* tmp = get_variable("TMP");
            // The child can't reach the parent's variables, so its answer goes through a file;
            // _exit then leaves without running the test framework's end or flushing copied
            // buffers.
            write_file(zone + "/result", tmp ? tmp : "");
            ::_exit(0);
        }
        children.push_back(pid);
    }
    for (pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    std::set<std::string> numbers;
    for (int i = 0; i < kProcesses; ++i) numbers.insert(read_file(path("zone" + std::to_string(i) + "/result")));
    // The set drops duplicates, so 8 entries mean 8 different names. The counter started at 0 and
    // ends at 8: no draw was lost or made twice.
    EXPECT_EQ(numbers.size(), static_cast<std::size_t>(kProcesses));
    EXPECT_EQ(read_file(path("conf/workzone.num")), "00000008\r\n");
}

} // namespace
