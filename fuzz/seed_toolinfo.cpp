// Seeds of fuzz_toolinfo: outil3.inf written by the tool store itself.
#include <cstdint>
#include <filesystem>
#include <string>

#include "fuzz/fuzz_support.h"
#include "stores/toolinfo.h"
#include "stores/zoneinfo.h"

// Fills the records of tool 3 through the tool store in a temporary zone directory, and takes the
// resulting outil3.inf as a seed at two stages.
int main(int argc, char** argv) {
    if (argc < 2) return 2;
    const std::string work = std::string(argv[1]) + "/.zone";
    std::filesystem::create_directories(work);
    // This comes before the first store call, as outil3.inf is read back from this directory.
    set_zone_dir(work.c_str());
    int rec = 0;
    toolinf_put_pp(3, rec, 1.0f, 2.0f, 30.0f, -5.0f, 1);
    rec = 0;
    toolinf_put_ip(3, rec, "tool ip");
    rec = 0;
    toolinf_put_co(3, rec, 5, 6);
    kmrfuzz::put_seed(argv[1], "tool", kmrfuzz::read_whole(work + "/outil3.inf"));
    // The same file is carried on, so the second seed follows from the first by one deletion and
    // one added text.
    rec = 0;
    toolinf_del_ip(3, rec);
    rec = 0;
    toolinf_put_er(3, rec, std::string(100, 'e').c_str());
    kmrfuzz::put_seed(argv[1], "tool2", kmrfuzz::read_whole(work + "/outil3.inf"));
    std::filesystem::remove_all(work);
    return 0;
}
