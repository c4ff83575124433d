// Stand-ins for steps 4 to 7 until their own modules land: they do nothing.
#include "chain/pockets/steps.h"

void prep_link_levels() {}
void prep_find_pockets() {}
void prep_pack_pockets() {}
void prep_classify_pockets() {}
