// Seeds of fuzz_kmrfile: curve files of every curve type.
#include <string>

#include "fuzz/fuzz_support.h"

// Each seed is spelled out as text. In "line" and "bezier" the first number gives the count of
// point lines that follow, so the two must be changed together.
int main(int argc, char** argv) {
    if (argc < 2) return 2;
    const char* corpus = argv[1];
    kmrfuzz::put_seed(corpus, "line", "2 1 22 0.0\n0 0 0\n100 0 0\n");
    kmrfuzz::put_seed(corpus, "bezier", "4 1 6 0\n0 0 0\n10 20 0\n30 20 5\n40 0 0\n");
    kmrfuzz::put_seed(corpus, "power", "3 1 4 0\n1 0 0\n2 1 0\n0 3 1\n1 1 5 0\n0.5 2\n1 2 3\n");
    kmrfuzz::put_seed(corpus, "arc", "1 1 14 0\n0 3.1415927\n10\n1 2 3\n1 0 0\n0 1 0\n0 0 1\n5 6 7\n");
    // Three weighted points with the middle weight cos 45° and knots 0 0 0 1 1 1: a quarter circle
    // of radius 50.
    kmrfuzz::put_seed(corpus, "nurbs",
                      "3 1 9 0\n50 0 0 1\n50 50 0 0.7071068\n0 50 0 1\n2\n1\n0 1\n0\n6\n0\n0\n0\n1\n1\n1\n0\n");
    kmrfuzz::put_seed(corpus, "generated", "4 1 9 0\n0 0 0 1\n1 1 0 1\n2 1 0 1\n3 0 0 1\n3\n0\n0 1\n-\n0\n-\n");
    kmrfuzz::put_seed(corpus, "scale", "1 1 100 0\n2.5\n2 1 22 0\n0 0 0\n10 0 0\n");
    kmrfuzz::put_seed(corpus, "composite",
                      "2 1 15 0\n1 1 27 0\n0 1\n0 0 0\n10 0 0\n2 1 6 0\n10 0 0\n10 10 0\n");
    return 0;
}
