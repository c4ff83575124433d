// Seeds of fuzz_pointlist_iso: small ISO programs.
#include "fuzz/fuzz_support.h"

// Puts three short ISO texts into the corpus directory given as the first argument: moves with
// omitted axes, G9 blocks, and comment lines.
int main(int argc, char** argv) {
    if (argc < 2) return 2;
    const char* corpus = argv[1];
    kmrfuzz::put_seed(corpus, "moves", "G1 X10 Y20 Z5\nX15\nF200\nG0 X1 0 Y-2.5 Z+.5\n");
    kmrfuzz::put_seed(corpus, "g9", "G9 X1 Y2 Z3\nG9 X4 Y5 Z6\nG1 X7\nG9 Z1\n");
    kmrfuzz::put_seed(corpus, "comments", "(COMMENT X5)\n#1=[2] X7\nG1 X1 Y2 Z3 X9\nMSG5 X4\n");
    return 0;
}
