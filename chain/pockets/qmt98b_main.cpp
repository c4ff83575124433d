// qmt98b: the pocket preparation stage of the roughing chain.
#include "chain/pockets/steps.h"

int main() { return pocket_prep_main(); }
