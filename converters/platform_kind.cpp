// The platform kinds the converters were made for.
#include "converters/platform_kind.h"

int platform_kind_supported(int kind) {
    switch (kind) {
    case 1:
    case 2:
    case 4:
    case 5:
    case 8:
    case 10: return 1;
    default: return 0;
    }
}
