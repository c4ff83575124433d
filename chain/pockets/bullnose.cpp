// The bull-nose level rebuild at the end of step 2.
#include "chain/pockets/steps.h"

void bullnose_levels(float) {}
