// Seeds of fuzz_recio_format: the formats the numeric modules use, each with
// a record the runtime wrote with it.
#include <cstdint>
#include <string>

#include "fuzz/fuzz_support.h"
#include "platform/recio.h"

// Writes the same integers, reals and text through each of eight formats into an 80-character
// field, and stores every format with its result as one seed.
int main(int argc, char** argv) {
    if (argc < 2) return 2;
    const char* formats[] = {"(3I6,2F10.3,E15.7,A)", "(I3,' :',A)", "(F14.5,A,I3,A,A)", "(2(I4,1X),T20,F8.2/A6)",
                             "(1X,3(F9.3,2X),I5,$)", "(3I4:F6.1)", "(5HHELLO,I4,TL2,TR3,I4,D12.4)",
                             "(BN,I6,BZ,I6,SP,F8.2,SS,3A2)"};
    int k = 0;
    for (const char* text : formats) {
        const std::int32_t i[3] = {1, -22, 333};
        const float x[2] = {2.5f, -0.75f};
        char field[80];
        (void)rt::write_fmt(rt::checked(rt::InternalOut{field, sizeof field}), rt::Format(text), rt::array(i, 3),
                            rt::array(x, 2), 6.25, std::string("abc"));
        // The format ends at the newline and the whole 80-character field follows it. Counting k
        // up in the name keeps the seeds apart, format0 to format7.
        kmrfuzz::put_seed(argv[1], "format" + std::to_string(k++),
                          std::string(text) + "\n" + std::string(field, sizeof field));
    }
    return 0;
}
