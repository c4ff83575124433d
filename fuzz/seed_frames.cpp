// Seeds of fuzz_frames: VIEW and AXIS_SYSTEM files from the matrix writers;
// the frame file and transfrm.dat in the layouts their readers take, with
// values written by the runtime.
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>

#include "fuzz/fuzz_support.h"
#include "platform/recio.h"
#include "stores/matrix.h"

namespace {

// A frame file as a program of the package writes it: a first line, then
// the forward and the inverse matrix, four values a line.
std::string frame_text(const std::string& dir, const Matrix4& f, const Matrix4& g, int per_line) {
    const std::string p = dir + "/frame";
    rt::OpenOptions o;
    o.status = rt::Status::Replace;
    (void)rt::open(50, p, o);
    (void)rt::write_list(50, " frame");
    for (const Matrix4* m : {&f, &g})
        for (int i = 0; i < per_line; ++i) {
            float row[4];
            for (int k = 0; k < per_line; ++k) row[k] = m->m[i + 4 * k];
            (void)rt::write_list(50, rt::array(static_cast<const float*>(row), static_cast<std::size_t>(per_line)));
        }
    (void)rt::close(50);
    return kmrfuzz::read_whole(p);
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    const std::string work = std::string(argv[1]) + "/.work";
    std::filesystem::create_directories(work);
    Matrix4 f, g;
    mat_identity(f);
    mat_rotation(f, 0.0, 0.0, std::acos(0.0));
    f.m[12] = 10;
    f.m[13] = -5;
    (void)mat_inverse(f, g);
    float view[38];
    for (int k = 0; k < 16; ++k) {
        view[k] = f.m[k];
        view[16 + k] = g.m[k];
    }
    for (int k = 32; k < 38; ++k) view[k] = static_cast<float>(k);
    (void)view_file_write(work + "/view", view);
    (void)axis_file_write(work + "/axis", view);
    const std::string view_text = kmrfuzz::read_whole(work + "/view");
    const std::string axis_text = kmrfuzz::read_whole(work + "/axis");
    const std::string transfrm = "1\n0 1 0\n-1 0 0\n0 0 1\n0 -1 0\n1 0 0\n0 0 1\n";
    kmrfuzz::put_seed(argv[1], "four", kmrfuzz::pack_files({frame_text(work, f, g, 4), axis_text, view_text, transfrm}));
    kmrfuzz::put_seed(argv[1], "three", kmrfuzz::pack_files({frame_text(work, f, g, 3), "", view_text, "0\n"}));
    std::filesystem::remove_all(work);
    return 0;
}
