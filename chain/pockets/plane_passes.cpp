// Step 2: plane passes.
#include "chain/pockets/steps.h"

void prep_plane_passes() {}
