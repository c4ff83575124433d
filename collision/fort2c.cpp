/*
 * Hands out the two record sizes through the caller's references.
 */
#include "collision/fort2c.h"

void toolRecordSizes(int& count, int& length) {
    count = kToolRecordReals;
    length = kToolRecordText;
}
