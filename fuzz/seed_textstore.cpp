// Seeds of fuzz_textstore: configuration files written back by the text
// store itself from entries set by program.
#include <filesystem>
#include <string>

#include "fuzz/fuzz_support.h"
#include "services/textstore.h"

// Fills a text store with parameters of two sections, has it write two configuration files, and
// packs their text into two seeds, the second with condition lines added. The files live in a work
// directory under the corpus directory and are removed at the end.
int main(int argc, char** argv) {
    if (argc < 2) return 2;
    const std::string work = std::string(argv[1]) + "/.work";
    std::filesystem::create_directories(work);
    TextStore* s = store_create();
    int var = find_or_add_section(s, "var");
    (void)set_parameter(s, var, "KMRHOME = /opt/kelmor");
    (void)set_parameter(s, var, "TMP = $KMRHOME/tmp");
    (void)set_parameter(s, var, "KMRLANG = fr");
    int path = find_or_add_section(s, "path");
    (void)set_parameter(s, path, "TXT = $KMRHOME/txt;./txt");
    (void)store_messages(s, (work + "/a.cfg").c_str());
    (void)set_parameter(s, var, "TMP = +;/var/tmp");
    (void)store_parameters(s, (work + "/b.cfg").c_str());
    store_free(s);
    // a.cfg was written before TMP got its second value and b.cfg after it, by two different store
    // functions, so the order of the calls above shapes both seeds.
    std::string a = kmrfuzz::read_whole(work + "/a.cfg");
    std::string b = kmrfuzz::read_whole(work + "/b.cfg");
    // These condition lines are written by hand, not by the store.
    std::string cond = "[var]\n/if KMRHOME\nA = 1\n/else\nA = 2\n/endif\n/if (KMRLANG == fr)\nB = ##x\n/endif\n";
    kmrfuzz::put_seed(argv[1], "written", kmrfuzz::pack_files({a, b}));
    kmrfuzz::put_seed(argv[1], "conditions", kmrfuzz::pack_files({a + cond, cond}));
    std::filesystem::remove_all(work);
    return 0;
}
