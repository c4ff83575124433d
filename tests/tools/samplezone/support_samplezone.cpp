/*
 * Runs the samplezone program through the shell for the tests, returning its status and printed
 * text, and tells whether the build uses AddressSanitizer.
 */
#include "tests/tools/samplezone/support_samplezone.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "tests/support/temp_dir.h"

namespace sztest {

// The shell splits args into words. A run whose shell is ended by a signal gives status -1.
Run samplezone(const std::string& args, const std::string& cwd) {
    kmrtest::TempDir out("sz-out-");
    std::string log = out.file("log");
    std::string cmd = "cd '" + cwd + "' && '" KMR_BUILD_DIR "/tools/samplezone/samplezone' " + args + " > '" + log +
                      "' 2>&1";
    Run r;
    int rc = std::system(cmd.c_str());
    // The shell's wait status: the exit status in bits 8-15, a signal in 0-6.
    r.status = (rc & 0x7f) == 0 ? (rc >> 8) & 0xff : -1;
    r.output = kmrtest::read_file(log);
    return r;
}

bool sanitized() {
#if defined(__SANITIZE_ADDRESS__)
    return true;
#else
    return false;
#endif
}

}  // namespace sztest
