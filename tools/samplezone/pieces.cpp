// `samplezone pieces`: the contour pieces of every level for the pocket
// stage.
#include "tools/samplezone/internal.h"
#include "tools/samplezone/samplezone.h"

namespace samplezone {

bool make_pieces(const std::string& zone, std::string& log, std::string& error) {
    (void)zone;
    (void)log;
    error = "pieces are not written yet";
    return false;
}

std::string check_pieces(const std::string& zone) { return "no pieces in " + zone; }

}  // namespace samplezone
