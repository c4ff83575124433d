// collcheck's main sequence:
//   1. banner, command line            5. grid over the part box, part sampling
//   2. tool record, frame, part box    6. cutter mesh and its selection
//   3. tool values and limits          7. the sweep along the tool path
//   4. the run's settings shown        8. verdict and result file
#include "collision/collcheck.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "collision/sampling.h"
#include "collision/stock.h"
#include "collision/tool.h"
#include "collision/toolpath.h"
#include "stores/toolnames.h"

namespace {

constexpr const char* kVersion = "1.13 02/14/00";
constexpr const char* kStars = "*****************************************************";  // 53
constexpr float kDefaultOffset = 2.0f;  // mm the cutter is shrunk by
constexpr float kDefaultStep = 1.0f;    // mm: grid cell and sampling step
constexpr float kDefaultChord = 0.5f;   // mm: chord tolerance of the cutter mesh
constexpr float kMinStep = 0.1f;
constexpr float kMinChordArg = 0.1f;
constexpr int kProgressStars = 30;      // stars of the sweep's progress line
constexpr const char* kBell = "\a";

// Parameters of the tool record (1-based numbers).
constexpr int kParamNumber = 2, kParamCorner = 3, kParamRadius = 4, kParamOffset = 10;
constexpr int kParamRadiusAdd = 110, kParamZOffset = 111;

// The program's one grid, for its whole run.
SimStock g_stock;

int g_records = 0;   // records read by the readers
int g_interval = 1;  // a star every this many records

int countRecord(int fields) {
    if (fields != 4) return 0;
    ++g_records;
    if (g_records % g_interval == 0) std::printf("*");
    return 1;
}

using Reader = int (*)(std::FILE*, float&, float&, float&, int&);

int truncated(float v) {
    if (!(std::fabs(v) < 2.0e9f)) return 0;
    return static_cast<int>(v);
}

// Writes the verdict file; a file that cannot be written whole is removed.
void writeResult(const std::string& name, int position) {
    std::FILE* f = std::fopen(name.c_str(), "w");
    bool ok = f && std::fprintf(f, "%d : COLLIDING TOOL POSITION\r\n", position) > 0;
    if (f) ok = (std::fclose(f) == 0) && ok;
    if (!ok) {
        if (f) std::remove(name.c_str());
        std::printf("*** Cannot create file : <%s>\n", name.c_str());
    }
}

// The sweep along the whole tool path; the changed flag at its end.
int sweepPath(std::FILE* f, Reader read, float offset2) {
    float x = 0, y = 0, z = 0;
    int code = 0;
    // The first point of the path.
    do {
        if (!read(f, x, y, z, code)) return 0;
    } while (x >= kPathSeparatorX);
    int changed = g_stock.beginPath(x, y, z);
    float cx = x, cy = y, cz = z;
    while (changed == 0) {
        if (!read(f, x, y, z, code)) break;
        if (x >= kPathSeparatorX) {
            if (code == kStartMarkerCode) continue;  // the start marker does not end the path
            bool more = true;
            do {
                more = read(f, x, y, z, code) != 0;
            } while (more && x >= kPathSeparatorX);
            if (!more) break;
            changed = g_stock.beginPath(x, y, z);
            cx = x;
            cy = y;
            cz = z;
            continue;
        }
        float dx = x - cx, dy = y - cy, dz = z - cz;
        float d2 = dz * dz + dy * dy + dx * dx;
        if (d2 > offset2) {
            changed = g_stock.moveTo(x, y, z);
            cx = x;
            cy = y;
            cz = z;
        }
    }
    return g_stock.endPath();
}

} // namespace

int readToolpathXYZ(std::FILE* f, float& x, float& y, float& z, int& code) {
    return countRecord(std::fscanf(f, "%f%f%f%d", &x, &y, &z, &code));
}

int readToolpathYXZ(std::FILE* f, float& x, float& y, float& z, int& code) {
    return countRecord(std::fscanf(f, "%f%f%f%d", &y, &x, &z, &code));
}

void resetProgress(int cuts) {
    g_records = 0;
    g_interval = std::max(1, cuts / kProgressStars);
}

int recordsRead() { return g_records; }

void printCutter(float r, float R) {
    if (r == 0)
        std::printf("*** cutter    : FLATEND(R=%.1fmm)\n", R);
    else if (R == 0)
        std::printf("*** cutter    : BALLEND(r=%.1fmm)\n", r);
    else
        std::printf("*** cutter    : BULLNOSE(r=%.1fmm,R=%.2fmm)\n", r, R);
}

int collcheck_main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    // Every run starts from an empty grid, also after a run that ended early.
    g_stock.release();

    // 1. Banner and command line.
    std::printf("%s\n", kStars);
    std::printf("***    3-AXIS COLLISION DETECTION\n");
    std::printf("***     (Version : %s)\n", kVersion);
    std::printf("%s\n", kStars);
    if (argc < 2) {
        std::printf("*** Error : missing tool number\n");
        return 0;
    }
    int tool = -1;
    if (std::sscanf(argv[1], "%d", &tool) != 1) tool = -1;

    // 2. Tool record, frame, part box, tool path.
    std::printf("*** Loading tool and part parameters ...\n");
    std::string toolpath;
    int cuts = 0;
    std::vector<float> record;
    float box[6] = {0, 0, 0, 0, 0, 0};
    float scale = 1;
    if (!loadToolAndPart(tool, toolpath, cuts, record, box, scale)) {
        // No verdict of an earlier run may stand for this one.
        if (tool > 0) std::remove(tool_path(tool, ".col").c_str());
        std::printf("*** Missing or Invalid toolpath\n");
        return 0;
    }

    // 3. Tool values and the command line's limits.
    const float p3 = record[kParamCorner - 1], p4 = record[kParamRadius - 1];
    const float p10 = record[kParamOffset - 1], p110 = record[kParamRadiusAdd - 1];
    const float p111 = record[kParamZOffset - 1];
    tool = truncated(record[kParamNumber - 1]);
    std::vector<float>().swap(record);
    // This run's verdict alone may stand in the tool's result file.
    const std::string resultName = tool_path(tool, ".col");
    std::remove(resultName.c_str());

    float offset = kDefaultOffset, step = kDefaultStep, chord = kDefaultChord;
    if (argc > 2 && std::sscanf(argv[2], "%f", &offset) != 1) offset = kDefaultOffset;
    if (argc > 3 && std::sscanf(argv[3], "%f", &step) != 1) step = kDefaultStep;
    if (argc > 4 && std::sscanf(argv[4], "%f", &chord) != 1) chord = kDefaultChord;
    if (step < kMinStep) step = kMinStep;
    const float toolRadius = std::max(p3, p4);
    if (chord < kMinChordArg || !(toolRadius - offset > chord)) chord = kMinChordArg;
    setSamplingStep(step);
    const float offset2 = offset * offset;

    // 4. The run's settings.
    std::printf("*** X.bounds  : %.1f .. %.1f\n", box[0], box[1]);
    std::printf("*** Y.bounds  : %.1f .. %.1f\n", box[2], box[3]);
    std::printf("*** Z.bounds  : %.1f .. %.1f\n", box[4], box[5]);
    std::printf("*** toolpath  : %s (%d cuts)\n", toolpath.c_str(), cuts);
    printCutter(p3, p4);
    std::printf("*** collcheck tool=%d offset=%.1fmm step=%.1fmm chord=%.1fmm\n", tool, offset, step, chord);
    std::printf("\n");
    std::printf(" INITIALIZATION...\n");

    // 5. The grid over the part box, wide enough for the cutter, and the part.
    const float cutterOffset = p10 - offset;
    const float reach = std::max(p3, p4 + p110) + std::max(0.0f, cutterOffset);
    int status = g_stock.setBlock(box[0], box[2], box[1], box[3], step, kNoMaterial, 0, reach);
    if (status != kStockOk) {
        std::printf("*** SimStock::setBlock : ERROR %d\n", status);
        return 0;
    }
    // A part base that exists but cannot be read whole would let a tool
    // path pass through the part: no verdict is given on it.
    const std::string unread = crepiece(g_stock, step);
    if (!unread.empty()) {
        g_stock.release();
        std::printf("*** Invalid part base file %s\n", unread.c_str());
        return 0;
    }

    // 6. The cutter.
    SimTool cutter;
    status = cutter.setKmrEndMill(p3, p4 + p110, chord, cutterOffset);
    if (status != kToolOk) {
        g_stock.release();
        std::printf("*** SimTool::setKmrEndMill : ERROR %d\n", status);
        std::printf("***\n");
        std::printf("*** PARAMETERS : offset=%.1fmm toolChord=%.1fmm toolRadius=%.1fmm\n", offset, chord,
                    toolRadius);
        std::printf("*** REQUIRED   : (toolRadius-offset) > toolChord >= 0.1mm\n");
        std::printf("***\n");
        return 0;
    }
    cutter.setZOffset(cutter.zOffset() - p111);
    status = g_stock.selectTool(&cutter);
    if (status != kStockOk) {
        cutter.release();
        g_stock.release();
        std::printf("*** SimStock::selectTool : ERROR %d\n", status);
        return 0;
    }

    // 7. The sweep.
    int flag = 0;
    std::FILE* f = openToolpath(toolpath, flag);
    if (!f) {
        cutter.release();
        g_stock.release();
        std::printf("*** Missing or Invalid file %s\n", toolpath.c_str());
        return 0;
    }
    Reader read = flag == 0 ? readToolpathXYZ : readToolpathYXZ;
    std::printf("\n");
    std::printf(" COLLISION DETECTION...\n");
    std::printf(" 10-20-30-40-50-60-70-80-90-100%%\n");
    std::printf(" ");
    resetProgress(cuts);
    int changed = sweepPath(f, read, offset2);

    // 8. Verdict.
    std::printf("\n%s", kBell);
    if (changed) {
        int position = recordsRead() + 1;
        std::printf("\n");
        std::printf(" *** COLLISION DETECTED ***\n");
        std::printf(" ***   tool position : %d \n", position);
        std::printf(" ***\n");
        writeResult(resultName, position);
    } else {
        std::printf("\n");
        std::printf(" *** NO COLLISION DETECTED ***\n");
        std::printf(" ***\n");
    }
    std::fclose(f);
    cutter.release();
    g_stock.release();
    return 0;
}
