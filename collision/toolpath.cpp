/*
 * Gathers what the collision check needs of a tool and the part, reads and writes tool path text
 * files, and converts points and vectors between frames. In loadToolAndPart the parameter record
 * comes first, because the tool number inside it selects the frame file and the path file. The
 * openers and creators return a stream already past its header, so records can follow at once, and
 * the caller closes it. countCuts works through a formfile unit instead and derives its count from
 * sizes, without reading records.
 */
#include "collision/toolpath.h"

#include <cmath>
#include <new>

#include "collision/fort2c.h"
#include "collision/formfile.h"
#include "partbase/partbase.h"
#include "stores/frames.h"
#include "stores/toolinfo.h"
#include "stores/toolnames.h"
#include "stores/toolparams.h"
#include "stores/units.h"

namespace {

constexpr const char* kCountFormat = "%f %f %f %d";
constexpr int kToolpathBoxCode = 40;  // tool information code of the tool path's box
constexpr int kBoxText = 240;         // characters of that text at most
constexpr int kHeaderFields = 4;

// Parameter 2, the tool number, truncated; 0 for what no tool number can be.
int toolNumberOf(float value) {
    // The negated test also catches NaN, for which every comparison is false. The limit stays
    // below the largest 32-bit int, 2147483647, so the cast that follows is defined.
    if (!(std::fabs(value) < 2.0e9f)) return 0;
    return static_cast<int>(value);
}

} // namespace

int readToolRecord(std::vector<float>& record, int n) {
    int count = 0, length = 0;
    toolRecordSizes(count, length);
    std::vector<char> texts;
    try {
        record.assign(static_cast<std::size_t>(count), 0.0f);
        // The read routines fill a text table beside the reals; it is scratch space here and is
        // dropped on return.
        texts.assign(static_cast<std::size_t>(count) * length, ' ');
    } catch (const std::bad_alloc&) {
        return 0;
    }
    if (n > 0)
        rdpar(n, record.data(), texts.data(), length);
    else
        rdparc(record.data(), texts.data(), length);
    return 1;
}

int readZoneScale(float& scale) {
    zone_scale_get(scale);
    return scale > 0 ? 1 : 0;
}

int loadToolFrame(int n) {
    if (n <= 0) return 0;
    float scale = 1;
    zone_scale_get(scale);
    std::string name = tool_path(n, ".mul");
    return frame_define_scaled(kFrameCalcul, scale, name.c_str()) == 0 ? 1 : 0;
}

int loadPartBox(float box[6], int mode) {
    bsbox(mode, box);
    return 1;
}

int toolpathName(int n, std::string& name) {
    if (n <= 0) return 0;
    name = tool_path(n, ".res");
    return 1;
}

int countCuts(const std::string& name, int& cuts) {
    int unit = findFreeUnit();
    if (unit < 0 || Opendf(unit, 1, name.c_str(), kCountFormat) != 0) {
        cuts = 0;
        return 0;
    }
    long size = formFileSize(unit);
    int length = Rlendf(unit);
    if (size < 0 || length <= 0) {
        cuts = 0;
        return 0;
    }
    // The division truncates, so adding 2 lets a file up to two bytes short of a whole line still
    // count that line. With length 38, sizes 378 and 380 both give 10 - 2 = 8, while 377 gives 9 -
    // 2 = 7.
    long n = (size + 2) / length - 2;
    if (n < 0) {
        cuts = 0;
        return 0;
    }
    cuts = static_cast<int>(n);
    return 1;
}

int countCutsOfTool(int n, int& cuts) {
    std::string name;
    if (!toolpathName(n, name)) return 0;
    return countCuts(name, cuts);
}

int loadToolAndPart(int n, std::string& toolpath, int& cuts, std::vector<float>& record, float box[6],
                    float& scale) {
    if (!readToolRecord(record, n)) return 0;
    // From here on the number stored in the record counts, not n, which may be 0 or less for the
    // current tool.
    int b = toolNumberOf(record[1]);
    if (!loadToolFrame(b)) return 0;
    (void)readZoneScale(scale);
    loadPartBox(box, 2);
    // loadToolFrame has refused b <= 0, so a name is certain here. The count's result is ignored:
    // a path file that cannot be measured leaves cuts at 0 and the load still succeeds.
    toolpathName(b, toolpath);
    countCuts(toolpath, cuts);
    return 1;
}

int readToolpathBox(int n, float box[6]) {
    char text[kBoxText + 1] = {};
    int rec = 0;
    toolinf_get(n, rec, kToolpathBoxCode, text, kBoxText);
    if (rec <= 0) return 0;
    text[kBoxText] = '\0';
    float xmin, ymin, zmin, xmax, ymax, zmax;
    if (std::sscanf(text, "%f%f%f%f%f%f", &xmin, &ymin, &zmin, &xmax, &ymax, &zmax) != 6) return 0;
    // The text lists three minima and then three maxima, while the box pairs them by axis: "0 1 2
    // 10 11 12" becomes 0, 10, 1, 11, 2, 12. The box is untouched unless all six numbers were
    // read.
    box[0] = xmin;
    box[1] = xmax;
    box[2] = ymin;
    box[3] = ymax;
    box[4] = zmin;
    box[5] = zmax;
    return 1;
}

// ---------------------------------------------------------- tool path files
int readToolpathHeader(std::FILE* f, float& value, int& i1, int& i2, int& i3) {
    return std::fscanf(f, "%f%d%d%d", &value, &i1, &i2, &i3);
}

int readToolpathFlag(std::FILE* f, int& flag) {
    float value = 0;
    int i1 = 0, i2 = 0, i3 = 0;
    int n = readToolpathHeader(f, value, i1, i2, i3);
    // With a header too short to hold the first integer, flag becomes 0, since i1 starts at 0.
    flag = i1;
    return n;
}

int skipToolpathHeader(std::FILE* f) {
    int flag = 0;
    return readToolpathFlag(f, flag);
}

std::FILE* openToolpath(const std::string& name, int& flag) {
    std::FILE* f = std::fopen(name.c_str(), "r");
    if (!f) {
        flag = 0;
        return nullptr;
    }
    // An empty file gives EOF, which is negative, so it is refused here along with short headers.
    if (readToolpathFlag(f, flag) < kHeaderFields) {
        std::fclose(f);
        flag = 0;
        return nullptr;
    }
    return f;
}

std::FILE* openToolpathOfToolFlag(int n, int& flag) {
    std::string name;
    if (!toolpathName(n, name)) {
        flag = 0;
        return nullptr;
    }
    return openToolpath(name, flag);
}

std::FILE* openToolpathOfTool(int n) {
    int flag = 0;
    return openToolpathOfToolFlag(n, flag);
}

std::FILE* openToolpathPlain(const std::string& name) {
    int flag = 0;
    return openToolpath(name, flag);
}

int writeToolpathHeader(std::FILE* f, float value, int i1, int i2, int i3) {
    // The widths add up to 36 characters, as in the records, so the first line's length can stand
    // for every line when countCuts divides the file size. Change both formats together.
    return std::fprintf(f, "%10.3f%10d%10d%6d\r\n", value, i1, i2, i3) > 0 ? 1 : 0;
}

std::FILE* createToolpath(const std::string& name, float value, int i1, int i2, int i3) {
    // Mode "w" empties an existing file at once, before the header is known to be written.
    std::FILE* f = std::fopen(name.c_str(), "w");
    if (!f) return nullptr;
    if (!writeToolpathHeader(f, value, i1, i2, i3)) {
        std::fclose(f);
        return nullptr;
    }
    return f;
}

std::FILE* createToolpathOfTool(int n, float value, int i1, int i2, int i3) {
    std::string name;
    if (!toolpathName(n, name)) return nullptr;
    return createToolpath(name, value, i1, i2, i3);
}

int readToolpathRecord(std::FILE* f, float& x, float& y, float& z, int& code) {
    // Fields that were not converted keep the caller's earlier values, so the returned count must
    // be checked before using them.
    return std::fscanf(f, "%f%f%f%d", &x, &y, &z, &code);
}

int readToolpathPoint(std::FILE* f, float& x, float& y, float& z) {
    int code = 0;
    return readToolpathRecord(f, x, y, z, code);
}

int readToolpathRecordSkip(std::FILE* f, float& x, float& y, float& z, int& code) {
    int n = 0;
    do {
        // At the end of the file x still holds the last separator's value, so the test n >= 1 is
        // what ends the loop there.
        n = readToolpathRecord(f, x, y, z, code);
    } while (n >= 1 && x >= kPathSeparatorX);
    return n;
}

int readToolpathPointSkip(std::FILE* f, float& x, float& y, float& z) {
    int code = 0;
    return readToolpathRecordSkip(f, x, y, z, code);
}

int writeToolpathRecord(std::FILE* f, float x, float y, float z, int code, int precision) {
    return std::fprintf(f, "%10.*f%10.*f%10.*f%6d\r\n", precision, x, precision, y, precision, z, code) > 0 ? 1
                                                                                                            : 0;
}

int writeToolpathPoint(std::FILE* f, float x, float y, float z) {
    return std::fprintf(f, "%10.3f%10.3f%10.3f%6d\r\n", x, y, z, kPointCode) > 0 ? 1 : 0;
}

// ------------------------------------------- frame 1 <-> computation frame
namespace {
using Transform = int (*)(int, float*);

// The routine works in place on the local array, so the outputs may be the same variables as the
// inputs. They are written whatever the status is.
int apply(Transform t, float x, float y, float z, float& xo, float& yo, float& zo) {
    float p[3] = {x, y, z};
    int status = t(kFrameCad, p);
    xo = p[0];
    yo = p[1];
    zo = p[2];
    return status;
}
} // namespace

// Each use defines three overloads around one routine: separate outputs, in place on three floats,
// and in place on a Point3.
#define KMR_FRAME_FORMS(name, routine)                                                                \
    int name(float x, float y, float z, float& xo, float& yo, float& zo) {                          \
        return apply(routine, x, y, z, xo, yo, zo);                                                 \
    }                                                                                               \
    int name(float& x, float& y, float& z) { return apply(routine, x, y, z, x, y, z); }              \
    int name(Point3& p) { return apply(routine, p.x, p.y, p.z, p.x, p.y, p.z); }

KMR_FRAME_FORMS(pointFrameToCalc, frame_to_calc)
KMR_FRAME_FORMS(pointCalcToFrame, calc_to_frame)
KMR_FRAME_FORMS(vectorFrameToCalc, frame_to_calc_vector)
KMR_FRAME_FORMS(vectorCalcToFrame, calc_to_frame_vector)
#undef KMR_FRAME_FORMS
