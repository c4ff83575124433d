// Point-list files: header and records as the module writes and reads them.
#include <gtest/gtest.h>

#include <string>

#include "platform/recio.h"
#include "stores/pointlist.h"
#include "tests/stores/support_env.h"

namespace {

constexpr int kUnit = 21;

TEST(PointList, HeaderAndRecordsKeepTheirColumns) {
    ZoneEnv env;
    std::string path = env.zone("outil3.res");
    creres(kUnit, 3, 0, 2.0f);
    ecores(kUnit, 1.5f, -2.25f, 10.0f, kPointCode);
    ecores(kUnit, 1.0f, 2.0f, 99999.0f, kSeparatorCode);
    ecores(kUnit, -10000.0f, 0.0f, 0.0f, kPointCode);
    ecores(kUnit, -9999.999f, 0.0f, 0.0f, kPointCode);
    (void)rt::close(kUnit);
    EXPECT_EQ(read_text(path),
              "      2.00         0\r\n"
              "     1.500    -2.250    10.000 -1003\r\n"
              "      1.00      2.00  99999.00  9999\r\n"
              " -10000.00      0.00      0.00 -1003\r\n"
              " -9999.999     0.000     0.000 -1003\r\n");

    float value = 0, x = 0, y = 0, z = 0;
    int flag = 7, code = 0, end = 5;
    opnres(kUnit, 3, value, flag);
    EXPECT_EQ(value, 2.0f);
    EXPECT_EQ(flag, 0);
    lires(kUnit, x, y, z, code, end);
    EXPECT_EQ(end, 0);
    EXPECT_EQ(y, -2.25f);
    EXPECT_EQ(code, -1003);
    for (int k = 0; k < 3; ++k) lires(kUnit, x, y, z, code, end);
    EXPECT_EQ(end, 0);
    lires(kUnit, x, y, z, code, end);
    EXPECT_EQ(end, 1);
    (void)rt::close(kUnit);

    opfres(kUnit, env.zone("missing.res"), flag, value);
    EXPECT_EQ(value, -1.0f);
    EXPECT_EQ(flag, -1);
}

} // namespace
