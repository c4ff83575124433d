// The text store loading a sectioned configuration file from outside (with
// its conditions and "+" references), its lookups, a second file over the
// first, and the store written back. Input: the two files (see
// fuzz_support.h's unpack_files). Load errors end the program: caught.
#include <cstdint>
#include <string>

#include "fuzz/fuzz_support.h"
#include "services/environment.h"
#include "services/textstore.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::string> files = kmrfuzz::unpack_files(data, size, 2);
    const std::string first = kmrfuzz::path("environ.cfg");
    const std::string second = kmrfuzz::path("over.cfg");
    kmrfuzz::write_whole(first, files[0]);
    kmrfuzz::write_whole(second, files[1]);
    TextStore* store = nullptr;
    TextStore* loading = nullptr;
    kmrfuzz::on_caught_end() = [&] { loading = store_being_loaded(); };
    kmrfuzz::run(
        {"environ.cfg", "over.cfg", "out.cfg"},
        [&] {
            store = load_messages(nullptr, first.c_str());
            store = load_messages(store, second.c_str());
            for (const char* section : {"var", "path", "MESSAGES", "config"}) {
                int s = find_section(store, section);
                if (s < 0) continue;
                for (int e = 0; e < 32; ++e)
                    if (!section_entry(store, s, e)) break;
                (void)section_value(store, s, "KMRHOME");
                (void)section_value(store, s, "TMP");
            }
            store_unescape(store);
            (void)store_parameters(store, kmrfuzz::path("out.cfg").c_str());
            (void)store_messages(store, kmrfuzz::path("out.cfg").c_str());
        },
        [&] {
            // A load that ended the program leaves the store it was loading
            // into (a fresh one of its own, or ours) to whoever holds it.
            if (loading && loading != store) store_free(loading);
            if (store) store_free(store);
            store = loading = nullptr;
        });
    kmrfuzz::on_caught_end() = nullptr;
    return 0;
}
