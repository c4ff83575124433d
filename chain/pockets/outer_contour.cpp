// Step 3: outer contour and stock box.
#include "chain/pockets/steps.h"

void prep_outer_contour() {}
