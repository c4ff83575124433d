// Matrices, value comparisons and the matrix files.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>

#include "stores/matrix.h"
#include "tests/stores/support_env.h"

namespace {

// Checks 4x4 matrix arithmetic first in memory, then through the text files that store matrices.
// Points are row vectors: p x M, with the translation in m[12] to m[14], so in A x B the left
// factor acts first. Most expected values are worked out by hand or compared with a second route
// to the same result. The file tests create their own ZoneEnv, and the transfrm.dat functions
// share one loaded transformation that stays in force between calls.
constexpr double kQuarterTurn = 1.5707963267948966;

Matrix4 sample() {
    Matrix4 m;
    // mat_rotation adds its turns to what the matrix already holds, so it needs a defined start.
    // The translation is written afterwards so that no turn moves it.
    mat_identity(m);
    mat_rotation(m, 0.3, -0.2, 0.7);
    m.m[12] = 5;
    m.m[13] = -2;
    m.m[14] = 1.5f;
    return m;
}

TEST(Matrix, RealEqualIsRelativeAwayFromZero) {
    // Near 1 a difference of 5e-7 passes and 2e-6 fails; against zero, where a relative measure
    // has no meaning, 5e-7 passes and 1e-5 fails.
    EXPECT_TRUE(real_equal(0.0f, 0.0000005f));
    EXPECT_TRUE(real_equal(1.0f, 1.0000005f));
    EXPECT_FALSE(real_equal(1.0f, 1.000002f));
    EXPECT_FALSE(real_equal(0.0f, 0.00001f));
    const float a[6] = {0, 1, 2, 3, 4, 5}, b[6] = {0, 1, 2, 3, 4, 5.0000001f}, c[6] = {0, 1, 2, 3, 4, 5.1f};
    EXPECT_TRUE(box3_equal(a, b));
    EXPECT_FALSE(box3_equal(a, c));
    // a and c differ in the sixth value alone, which a two-dimensional box does not have.
    EXPECT_TRUE(box2_equal(a, c));
    // Two null matrices do not count as equal, so a true result implies that both exist.
    EXPECT_FALSE(mat_equal(nullptr, nullptr));
}

TEST(Matrix, ProductsMayOverwriteTheirOperand) {
    Matrix4 a = sample(), b = sample(), expected;
    mat_product(a, b, expected);
    // The result lands in the first operand, so an element must not be stored while its old value
    // is still needed.
    mat_product(a, b, a);
    EXPECT_TRUE(mat_equal(&a, &expected));
    // p x (A x B) = (p x A) x B.
    float p[3] = {1, 2, 3}, q[3], r[3];
    Matrix4 s = sample();
    mat_apply_point(p, s, q);
    mat_apply_point(q, s, q);
    mat_apply_point(p, expected, r);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(q[i], r[i], 1e-4);
}

// Two different operands, a translation T by (10, 20, 30) and a quarter
// turn R about z (x goes to y), against their products written out by hand:
// T x R translates, then turns; R x T turns, then translates.
TEST(Matrix, ProductOfTwoDifferentMatricesInBothOrders) {
    const Matrix4 t{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 10, 20, 30, 1}};
    const Matrix4 r{{0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};
    // The shift comes first and is then turned: (10, 20, 30) becomes (-20, 10, 30). In rt it comes
    // last and stays as it is.
    const Matrix4 tr{{0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, -20, 10, 30, 1}};
    const Matrix4 rt{{0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 10, 20, 30, 1}};
    auto expect_matrix = [](const Matrix4& got, const Matrix4& want, const char* what) {
        // Exact comparison works because the entries are small whole numbers, which float holds
        // without rounding.
        for (int i = 0; i < 16; ++i) EXPECT_EQ(got.m[i], want.m[i]) << what << " element " << i;
    };
    Matrix4 out;
    mat_product(t, r, out);
    expect_matrix(out, tr, "T x R");
    mat_product(r, t, out);
    expect_matrix(out, rt, "R x T");
    // Written over the second operand, then over the first.
    Matrix4 second = r;
    mat_product(t, second, second);
    expect_matrix(second, tr, "T x R over R");
    Matrix4 first = r;
    mat_product(first, t, first);
    expect_matrix(first, rt, "R x T over R");
    // A point through T x R: (1, 0, 0) + (10, 20, 30), turned.
    const float p[3] = {1, 0, 0};
    float q[3];
    mat_apply_point(p, tr, q);
    EXPECT_EQ(q[0], -20.0f);
    EXPECT_EQ(q[1], 11.0f);
    EXPECT_EQ(q[2], 30.0f);
}

TEST(Matrix, InverseAndAngles) {
    Matrix4 m = sample(), inv, prod, id;
    ASSERT_EQ(mat_inverse(m, inv), 0);
    mat_product(m, inv, prod);
    mat_identity(id);
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(prod.m[i], id.m[i], 1e-5) << i;
    // An all-zero matrix has determinant 0 and so no inverse, which is reported as -1.
    Matrix4 zero{};
    EXPECT_EQ(mat_inverse(zero, inv), -1);

    // mat_rotation composes Rx Ry Rz; order 1 takes those angles back,
    // order 0 those of Rz Ry Rx.
    double a1, a2, a3;
    mat_angles(m, a1, a2, a3, 1);
    EXPECT_NEAR(a1, 0.3, 1e-5);
    EXPECT_NEAR(a2, -0.2, 1e-5);
    EXPECT_NEAR(a3, 0.7, 1e-5);
    Matrix4 zyx;
    // One angle per call, z first, because a later call acts after the turns already in the
    // matrix. This gives Rz Ry Rx, which a single mat_rotation call cannot.
    mat_identity(zyx);
    mat_rotation(zyx, 0, 0, 0.7);
    mat_rotation(zyx, 0, -0.2, 0);
    mat_rotation(zyx, 0.3, 0, 0);
    mat_angles(zyx, a1, a2, a3, 0);
    EXPECT_NEAR(a1, 0.3, 1e-5);
    EXPECT_NEAR(a2, -0.2, 1e-5);
    EXPECT_NEAR(a3, 0.7, 1e-5);
    // A vector ignores the translation.
    float v[3] = {1, 0, 0}, w[3];
    mat_apply_vector(v, m, w);
    // The x unit vector picks out the first matrix row; had the translation been added, w[0] would
    // be 5 too large.
    EXPECT_NEAR(w[0], m.m[0], 1e-7);
    EXPECT_NEAR(w[1], m.m[1], 1e-7);
}

TEST(Matrix, BoxThroughAQuarterTurnAboutZ) {
    Matrix4 m;
    mat_identity(m);
    mat_rotation(m, 0, 0, kQuarterTurn);
    const float box[6] = {0, 2, 0, 1, 0, 1};
    float r[6];
    box_through_matrix(box, m, r);
    // With x' = -y, y from 0 to 1 becomes x from -1 to 0, so the limits must be sorted again. The
    // x range 0..2 moves to y.
    const float expected[6] = {-1, 0, 0, 2, 0, 1};
    for (int i = 0; i < 6; ++i) EXPECT_NEAR(r[i], expected[i], 1e-6) << i;
}

TEST(Matrix, ViewAndAxisFiles) {
    ZoneEnv env;
    // A view is 38 floats: two 16-value matrices and six further values. Each memcpy of 64 bytes
    // moves one matrix.
    float view[38];
    Matrix4 id;
    mat_identity(id);
    std::memcpy(view, id.m, 64);
    std::memcpy(view + 16, id.m, 64);
    for (int k = 0; k < 6; ++k) view[32 + k] = 0.5f * static_cast<float>(k);
    std::string path = env.zone("v.trn");
    ASSERT_EQ(view_file_write(path, view), 0);
    std::string text = read_text(path);
    // The first line is 0 when the first matrix is the identity and 1 once it is not, as the
    // second write below shows.
    EXPECT_EQ(text.substr(0, 4), "  0\n");
    // Four columns of ten characters and the newline make 41, starting after the four characters
    // of the first line.
    EXPECT_EQ(text.substr(4, 41), "  1.000000  0.000000  0.000000  0.000000\n");

    Matrix4 m = sample();
    std::memcpy(view, m.m, 64);
    ASSERT_EQ(view_file_write(path, view), 0);
    EXPECT_EQ(read_text(path).substr(0, 4), "  1\n");
    float back[38] = {};
    ASSERT_EQ(view_file_read(path, back), 0);
    // Six decimals in the file limit the accuracy of the round trip, hence the tolerance.
    for (int i = 0; i < 38; ++i) EXPECT_NEAR(back[i], view[i], 1e-6) << i;

    // Each failure has its own code: -21 for a missing file, -25 for one that ends too early, -26
    // for one that cannot be created.
    EXPECT_EQ(axis_file_read(env.zone("missing.ref"), back), -21);
    write_text(env.zone("short.ref"), "  0\n  1 2 3\n");
    EXPECT_EQ(axis_file_read(env.zone("short.ref"), back), -25);
    EXPECT_EQ(view_file_write(env.dir().file("no/dir/v.trn"), view), -26);

    // By kind: VIEW is $KMRZONE/$KMRDATA/<base>.trn.
    std::filesystem::create_directories(env.zone("data"));
    ASSERT_EQ(view_write("part", view), 0);
    EXPECT_TRUE(exists(env.zone("data/part.trn")));
    ASSERT_EQ(view_read("part", back), 0);
    EXPECT_NEAR(back[12], 5.0f, 1e-6);
}

TEST(Matrix, TheOldTransformationOfTransfrmDat) {
    ZoneEnv env;
    float x, y, z;
    EXPECT_NE(transform_load(), 0) << "no file";
    // With nothing loaded the coordinates pass through unchanged, so callers need not test for the
    // file.
    transform_apply(1, 2, 3, x, y, z);
    EXPECT_EQ(x, 1);
    // After the switch come three forward rows and three inverse rows, laid out for row vectors:
    // (1, 0, 0) picks the first row, (0, 1, 0). Frame files use the transposed layout.
    write_text(env.zone("transfrm.dat"), "1\n0 1 0\n-1 0 0\n0 0 1\n0 -1 0\n1 0 0\n0 0 1\n");
    EXPECT_EQ(transform_load(), 0);
    transform_apply(1, 0, 0, x, y, z);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 1);
    // Inputs and outputs are the same variables, so the results must not disturb values still to
    // be read.
    transform_apply_inverse(x, y, z, x, y, z);
    EXPECT_EQ(x, 1);
    EXPECT_EQ(y, 0);
    transform_off();
    transform_apply(1, 0, 0, x, y, z);
    EXPECT_EQ(x, 1);
    write_text(env.zone("transfrm.dat"), "0\n0 1 0\n-1 0 0\n0 0 1\n0 -1 0\n1 0 0\n0 0 1\n");
    EXPECT_EQ(transform_load(), 0);
    transform_apply(1, 0, 0, x, y, z);
    EXPECT_EQ(x, 1) << "active only when the first number is 1";
}

} // namespace
