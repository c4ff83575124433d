// Frame and matrix files from outside: a frame file read as four- and
// three-row frames and defined as the computation frame with transfo.dat
// for MACHINE, the VIEW and AXIS_SYSTEM files and transfrm.dat.
// Input: four files (see fuzz_support.h's unpack_files): the frame file,
// transfo.dat, a VIEW file and transfrm.dat.
#include <cstdint>
#include <string>

#include "fuzz/fuzz_support.h"
#include "platform/sys.h"
#include "stores/frames.h"
#include "stores/matrix.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool zone_set = sys::set_env("KMRZONE", kmrfuzz::work_dir().c_str()) == 0;
    (void)zone_set;
    std::vector<std::string> files = kmrfuzz::unpack_files(data, size, 4);
    const std::string frame = kmrfuzz::path("outil3.mul");
    kmrfuzz::write_whole(frame, files[0]);
    kmrfuzz::write_whole(kmrfuzz::path("transfo.dat"), files[1]);
    kmrfuzz::write_whole(kmrfuzz::path("view.dat"), files[2]);
    kmrfuzz::write_whole(kmrfuzz::path("transfrm.dat"), files[3]);
    kmrfuzz::run(
        {"outil3.mul", "transfo.dat", "view.dat", "transfrm.dat"},
        [&] {
            frames_reset();
            (void)frame_read(frame.c_str(), 4);
            (void)frame_read3(frame.c_str(), 5);
            if (frame_define_scaled(kFrameCalcul, 2.0f, frame.c_str()) == 0) {
                float p[3] = {1, 2, 3};
                (void)frame_to_calc(kFrameMachine, p);
                (void)calc_to_frame(kFrameCad, p);
            }
            float view[38];
            (void)view_file_read(kmrfuzz::path("view.dat"), view);
            float m2[32];
            (void)axis_file_read(kmrfuzz::path("view.dat"), m2);
            (void)transform_load();
            float x = 0, y = 0, z = 0;
            transform_apply(1, 2, 3, x, y, z);
            transform_off();
        },
        [] { frames_reset(); });
    return 0;
}
