// Coordinate frames: definitions, the computation frame, transforms and
// separators, frame files and boxes.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "stores/frames.h"
#include "tests/stores/support_env.h"

namespace {

// Exercises the frame table from definition to transformed points, vectors and boxes. The helpers
// write small matrix files into the zone directory, frame_define loads them into numbered slots,
// and frame_to_calc then carries points from a slot into frame 3, the computation frame. Slots are
// shared state outside the fixture, so they are reset on both sides of a test. The env member is
// built before SetUp and destroyed after TearDown, so both resets run while its directories exist.
class Frames : public ::testing::Test {
protected:
    void SetUp() override { frames_reset(); }
    void TearDown() override { frames_reset(); }
    // A 4x4 frame file: forward shifts by (dx, dy, dz), inverse back.
    std::string shift_file(const std::string& name, float dx, float dy, float dz) {
        char text[512];
        // One title line, then four forward rows and four inverse rows. The shift stands in the
        // last column of a row, whereas a loaded matrix keeps it in m[12] to m[14], so loading has
        // to transpose.
        std::snprintf(text, sizeof text,
                      "frame\n1 0 0 %g\n0 1 0 %g\n0 0 1 %g\n0 0 0 1\n1 0 0 %g\n0 1 0 %g\n0 0 1 %g\n0 0 0 1\n", dx, dy,
                      dz, -dx, -dy, -dz);
        std::string path = env.zone(name);
        write_text(path, text);
        return path;
    }
    // Turns about Z by a quarter: x' = -y, y' = x.
    std::string turn_file(const std::string& name) {
        std::string path = env.zone(name);
        write_text(path, "turn\n0 -1 0 0\n1 0 0 0\n0 0 1 0\n0 0 0 1\n0 1 0 0\n-1 0 0 0\n0 0 1 0\n0 0 0 1\n");
        return path;
    }
    ZoneEnv env;
};

TEST_F(Frames, TransformsWaitForTheComputationFrame) {
    float p[3] = {1, 2, 3};
    EXPECT_EQ(frame_to_calc(1, p), -1);
    EXPECT_EQ(p[0], 1);
    Matrix4 m;
    EXPECT_EQ(frame_matrix(1, m), -1);
    EXPECT_EQ(frame_to_calc(9, p), -1);
    EXPECT_EQ(frame_define(3, "CAD"), 0);
    // Defining frame 3 as CAD makes CAD and computation frame coincide, which is recorded as a
    // flag on slot 1.
    EXPECT_TRUE(frame_slot(1)->flags & kFrameCalcIdentity);
    EXPECT_TRUE(frame_slot(2)->flags & kFrameValid) << "MACHINE is loaded with the first definition";
    EXPECT_EQ(frame_to_calc(1, p), 0);
    EXPECT_EQ(p[0], 1);
}

TEST_F(Frames, FramesCombineWithTheComputationFrame) {
    std::string shift = shift_file("shift.mul", 10, 20, 30);
    ASSERT_EQ(frame_define(4, shift.c_str()), 0);
    float p[3] = {1, 1, 1};
    EXPECT_EQ(frame_to_calc(4, p), -1) << "CALCUL is not defined yet";
    ASSERT_EQ(frame_define(3, "CAD"), 0);
    // The refused call above must have left p alone: 1 + 10 = 11 holds only if p is still (1, 1,
    // 1).
    EXPECT_EQ(frame_to_calc(4, p), 0);
    EXPECT_EQ(p[0], 11);
    EXPECT_EQ(p[2], 31);
    EXPECT_EQ(calc_to_frame(4, p), 0);
    EXPECT_EQ(p[0], 1);
    // CALCUL itself shifted: points of frame 4 land at 10 + x - 5.
    std::string calc = shift_file("calc.mul", 5, 0, 0);
    // Frame 4 is not defined again here, so a new frame 3 must also take effect for frames loaded
    // earlier.
    ASSERT_EQ(frame_define(3, calc.c_str()), 0);
    float q[3] = {0, 0, 0};
    frame_to_calc(4, q);
    EXPECT_EQ(q[0], 5);
    float v[3] = {1, 0, 0};
    frame_to_calc_vector(4, v);
    EXPECT_EQ(v[0], 1) << "vectors take no translation";
}

TEST_F(Frames, SeparatorsStayAsTheyAre) {
    ASSERT_EQ(frame_define(4, shift_file("s.mul", 1, 0, 0).c_str()), 0);
    ASSERT_EQ(frame_define(3, "CAO"), 0);
    float single[3] = {90000, 0, 0};
    frame_to_calc(4, single);
    EXPECT_EQ(single[0], 90001) << "a single point at 90000 is transformed";
    // In a list, an x of exactly 90000 already marks a separator, while the single-point call
    // above still transforms it. The third point shows that work goes on after separators: 2 + 1 =
    // 3.
    float points[9] = {90000, 0, 0, 90000.5f, 0, 0, 2, 0, 0};
    float out[9];
    int st = 1;
    frame_to_calc_points_f(4, 3, points, out, st);
    EXPECT_EQ(st, 0);
    EXPECT_EQ(out[0], 90000);
    EXPECT_EQ(out[3], 90000.5f);
    EXPECT_EQ(out[6], 3);
    EXPECT_EQ(points[6], 2) << "the input of a fixed-length entry stays unchanged";
    float far[3] = {90000.5f, 0, 0};
    frame_to_calc(4, far);
    EXPECT_EQ(far[0], 90000.5f);
}

TEST_F(Frames, ThreeByThreeFilesAndReadErrors) {
    std::string path = env.zone("three.mul");
    // Without a fourth column the reader must recognise three-value rows. The first row gives x' =
    // -y and the second y' = x, so (1, 0, 0) goes to (0, 1, 0).
    write_text(path, "x\n0 -1 0\n1 0 0\n0 0 1\n0 1 0\n-1 0 0\n0 0 1\n");
    ASSERT_EQ(frame_define(5, path.c_str()), 0);
    EXPECT_EQ(frame_slot(5)->forward.m[12], 0) << "no translation";
    ASSERT_EQ(frame_define(3, "CAD"), 0);
    float p[3] = {1, 0, 0};
    frame_to_calc(5, p);
    EXPECT_NEAR(p[0], 0, 1e-6);
    EXPECT_NEAR(p[1], 1, 1e-6);

    // A file that ends too early and a missing file both give -1, and the slot must not be left
    // marked valid.
    write_text(env.zone("bad.mul"), "x\n1 2\n");
    EXPECT_EQ(frame_define(6, env.zone("bad.mul").c_str()), -1);
    EXPECT_FALSE(frame_slot(6)->flags & kFrameValid);
    EXPECT_EQ(frame_define(6, env.zone("none.mul").c_str()), -1);
}

TEST_F(Frames, FixedLengthDefinitionsChooseAFreeFrame) {
    std::string shift = shift_file("s.mul", 1, 2, 3);
    int n = 4, st = 0;
    // Trailing blanks, as a fixed-length caller passes them, are not part of the path.
    frame_define_f(n, shift + "    ", st);
    EXPECT_EQ(st, 0);
    n = 5;
    frame_define_f(n, shift, st);
    // Zero asks for a free frame, and the choice comes back in n. With 4 and 5 taken it is 6, and
    // the loop below uses up 7 and 8.
    n = 0;
    frame_define_f(n, shift, st);
    EXPECT_EQ(n, 6);
    EXPECT_EQ(st, 0);
    for (int k = 0; k < 2; ++k) {
        n = 0;
        frame_define_f(n, shift, st);
    }
    n = 0;
    st = 0;
    frame_define_f(n, shift, st);
    EXPECT_EQ(st, -1) << "frames 4 to 8 are all defined";
    n = 1;
    st = 77;
    frame_define_f(n, shift, st);
    EXPECT_EQ(st, 77) << "CAD is never redefined";
}

TEST_F(Frames, ScaledFramesDivideByTheScaleFirst) {
    ASSERT_EQ(frame_define(3, "CAD"), 0);
    ASSERT_EQ(frame_define_scaled(4, 2.0f, shift_file("s.mul", 10, 0, 0).c_str()), 0);
    float p[3] = {4, 0, 0};
    frame_to_calc(4, p);
    // 4 / 2 + 10 = 12; shifting before dividing would give 7.
    EXPECT_EQ(p[0], 12);
}

TEST_F(Frames, BoxesThroughFrames) {
    ASSERT_EQ(frame_define(3, "CAD"), 0);
    const float box[6] = {0, 2, 0, 1, 0, 1};
    float r[6];
    transform_box(box, r, 1);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(r[i], box[i]);
    // A frame that turns Z (about X by a quarter) needs all eight corners.
    std::string path = env.zone("tilt.mul");
    write_text(path, "t\n1 0 0 0\n0 0 -1 0\n0 1 0 0\n0 0 0 1\n1 0 0 0\n0 0 1 0\n0 -1 0 0\n0 0 0 1\n");
    ASSERT_EQ(frame_define(4, path.c_str()), 0);
    transform_box(box, r, 4);
    // Boxes are stored as min and max per axis. Here y' = -z turns 0..1 into -1..0, and z' = y
    // gives 0..1.
    const float expected[6] = {0, 2, -1, 0, 0, 1};
    for (int i = 0; i < 6; ++i) EXPECT_NEAR(r[i], expected[i], 1e-6) << i;
    // Starting from a box that is the single point 5, the point (1, 9, 5) lowers the x minimum and
    // raises the y maximum.
    float b[6] = {5, 5, 5, 5, 5, 5};
    box_extend(1, 9, 5, b);
    EXPECT_EQ(b[0], 1);
    EXPECT_EQ(b[3], 9);
}

TEST_F(Frames, TheMachineFrameComesFromTransfoDat) {
    // The file must exist before the first definition, because that is when frame 2 is loaded.
    shift_file("transfo.dat", 0, 0, 100);
    ASSERT_EQ(frame_define(3, "CAD"), 0);
    float p[3] = {0, 0, 0};
    EXPECT_EQ(frame_to_calc(2, p), 0);
    EXPECT_EQ(p[2], 100);
    EXPECT_EQ(std::string(frame_slot(2)->name), "MACHINE");
}

} // namespace
