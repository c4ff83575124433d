// Seeds of fuzz_expand: the names the stores and programs expand.
#include "fuzz/fuzz_support.h"

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    const char* names[] = {"$KMRZONE/zone.inf", "${KMRHOME}/config/environ.cfg", "?TXT/texte.$KMRLANG",
                           "$(KMRZONE)//./outil3.par", "$$ and ?? and $SELF", "?(LIST)/x", "$UNDEFINED/a",
                           "\\\\server\\share\\$KMRZONE"};
    int k = 0;
    for (const char* n : names) kmrfuzz::put_seed(argv[1], "name" + std::to_string(k++), n);
    return 0;
}
