// qmt98a: the level slicing stage of the roughing chain. No arguments; its
// inputs and outputs are files of the work zone and of $TMP.
#include "chain/levels/levels.h"

int main() { return zlevel_main(); }
