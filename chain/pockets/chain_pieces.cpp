// Step 1: chaining the contour pieces of each level.
#include "chain/pockets/steps.h"

void prep_chain_pieces() {}
