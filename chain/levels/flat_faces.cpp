// Flat levels from the horizontal faces of the part base.
#include "chain/levels/flat_levels.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "chain/levels/levels.h"
#include "partbase/partbase.h"
#include "stores/frames.h"
#include "stores/toolnames.h"
#include "stores/toolparams.h"
#include "stores/units.h"

namespace {

constexpr int kTextLength = 80;            // characters of a tool text parameter
constexpr int kNameField = 200;
constexpr float kNoFace = 1000000.0f;      // U before any flat face
constexpr float kBoxStart = 10000000.0f;   // an entity's box starts empty
constexpr float kInFrame = 80000.0f;       // transformed points beyond it are left out
constexpr float kMaxFaceWidth = 5.0f;      // a face wider than min(w, 5) is flat
constexpr long kMaxChainRecords = 100000000; // a chain longer than any part base
constexpr float kIntLimit = 2147483520.0f;    // largest float below 2^31

// Truncation towards zero of a stored field; values beyond the integers
// (and NaN) give 0, which no walk takes as a record number.
int truncated(float v) {
    if (!(std::fabs(v) < kIntLimit)) return 0;
    return static_cast<int>(v);
}

// A first value that rounds (half away from zero) to 99998 ends a chain.
bool rounds_to_chain_end(float x) { return x >= kChainEnd - 0.5f && x < kChainEnd + 0.5f; }

} // namespace

void part_flat_levels(float& lowest) {
    std::vector<float> values(kToolParameters, 0.0f);
    std::vector<char> texts(static_cast<std::size_t>(kToolParameters) * kTextLength, ' ');
    rdparc(values.data(), texts.data(), kTextLength);
    if (values[0] == 0.0f) levels_stop("rdata(1)=0 !");
    const float w = values[2] + values[9];
    const int n = truncated(values[1]);
    char name[kNameField];
    tool_file_name(n, name, kNameField, ".mul");
    float scale = 1.0f;
    zone_scale_get(scale);
    int frame = kFrameCalcul;
    int status = 0;
    frame_define_scaled_f(frame, scale, std::string_view(name, kNameField), status);
    part_flat_faces(kFaceFlatness, w, lowest);
}

// An entity of flag 1 is a flat face when the box of its display points
// (taken from the CAD frame into the computation frame) is lower than the
// tolerance and wider than min(w, 5) in x or in y; the face gives the flat
// level w + its top. The walk of a chain ends at its end record or at the
// first read that fails.
void part_flat_faces(float tolerance, float w, float& lowest) {
    int status = 0;
    bsopenb(status);
    bsopenv(status);
    float head[kPartFields] = {};
    bsread(1, head, status);
    const int count = status == 0 ? truncated(head[0]) : 0;
    lowest = kNoFace;
    for (int k = kFirstEntityRecord; k <= count; ++k) {
        float rec[kPartFields] = {};
        bsread(k, rec, status);
        if (status != 0) break;
        if (rec[2] != 1.0f) continue;
        const int kind = truncated(rec[0]) + 1;
        int chain = 0;
        if (kind == 1)
            chain = truncated(rec[8]);
        else if (kind == 2)
            chain = truncated(rec[7]);
        if (chain == 0) continue;
        float box[6] = {kBoxStart, -kBoxStart, kBoxStart, -kBoxStart, kBoxStart, -kBoxStart};
        for (long r = chain; r < chain + kMaxChainRecords; ++r) {
            float x = 0, y = 0, z = 0;
            bsreadv(static_cast<int>(r), x, y, z, status);
            if (status != 0 || rounds_to_chain_end(x)) break;
            if (x > kBreakBound) continue;
            float xc = 0, yc = 0, zc = 0;
            frame_point_to(x, y, z, xc, yc, zc, kFrameCad);
            if (xc < kInFrame && zc < kInFrame) box_extend(xc, yc, zc, box);
        }
        const float limit = std::min(w, kMaxFaceWidth);
        if (box[5] - box[4] < tolerance && (box[1] - box[0] > limit || box[3] - box[2] > limit)) {
            int found = 0;
            flat_level_merge(w + box[5], found);
            if (!found) levels_state().flat_levels.push_back(w + box[5]);
            lowest = std::min(lowest, box[5]);
        }
    }
}
