// The platform kinds the converters were made for.
#pragma once

// 1 for the platform kinds 1, 2, 4, 5, 8 and 10, 0 for any other.
[[nodiscard]] int platform_kind_supported(int kind);
