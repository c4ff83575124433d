// The platform kinds the converters were made for.
#include <gtest/gtest.h>

#include "converters/platform_kind.h"

namespace {

TEST(PlatformKind, AnswersOneForItsKindsOnly) {
    for (int kind = -2; kind <= 20; ++kind) {
        bool listed = kind == 1 || kind == 2 || kind == 4 || kind == 5 || kind == 8 || kind == 10;
        EXPECT_EQ(platform_kind_supported(kind), listed ? 1 : 0) << kind;
    }
}

} // namespace
