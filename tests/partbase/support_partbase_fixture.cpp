/*
 * Writes a list of entities into the part base files and makes the patches and the sample plate
 * that feed it. build_part_base takes the entities in turn: it adds the record, sets its fields,
 * then appends outlines and patches to their chains while widening one box over the points, which
 * it stores last. The point writers bsaddv and bsaddf take no entity number, so call order alone
 * ties points to an entity: the link call has to come right before them. The open mode is shared
 * by the whole module, hence it is set first and put back at the end.
 */
#include "tests/partbase/support_partbase_fixture.h"

#include <algorithm>

#include "partbase/partbase.h"

namespace {

// The index counts over the whole call, not per group, and starts at 1: the third entity in group
// 1 gets 1003. The two parts stay separable up to index 999.
constexpr int kGroupDivisor = 1000;  // field 5 = group x 1000 + index

// The box is ordered min x, max x, min y, max y, min z, max z.
void widen(float box[6], const FixturePoint& p) {
    box[0] = std::min(box[0], p.x);
    box[1] = std::max(box[1], p.x);
    box[2] = std::min(box[2], p.y);
    box[3] = std::max(box[3], p.y);
    box[4] = std::min(box[4], p.z);
    box[5] = std::max(box[5], p.z);
}

void add_face(const FixturePoint& p) { bsaddf(p.x, p.y, p.z); }

// Both forms start with a kind record. A grid then has (nu, nv, 0) and its points, and nothing
// here checks that nu x nv matches their number. Other kinds write a count record before each
// group, so groups of 4 and 2 points take 1 + 5 + 3 + 1 = 10 records.
void write_patch(const FixturePatch& patch, float box[6]) {
    bsaddf(static_cast<float>(patch.kind), 0, 0);
    if (patch.kind == 1) {
        bsaddf(static_cast<float>(patch.nu), static_cast<float>(patch.nv), 0);
        for (const FixturePoint& p : patch.points) {
            add_face(p);
            widen(box, p);
        }
        return;
    }
    for (const auto& group : patch.groups) {
        bsaddf(static_cast<float>(group.size()), 0, 0);
        for (const FixturePoint& p : group) {
            add_face(p);
            widen(box, p);
        }
    }
    // A count of 0 ends the groups, so a group in the list must not be empty: its count record
    // would look the same as this one.
    bsaddf(0, 0, 0);
}

// A closed rectangle outline at height z.
std::vector<FixturePoint> ring(float x0, float y0, float x1, float y1, float z) {
    return {{x0, y0, z}, {x1, y0, z}, {x1, y1, z}, {x0, y1, z}, {x0, y0, z}};
}

// A vertical wall from (x0, y0) to (x1, y1) between heights z0 and z1.
FixtureEntity wall(float x0, float y0, float x1, float y1, float z0, float z1) {
    // In the patch, u runs along the foot of the wall and v runs up it.
    FixtureEntity e;
    e.value = z1;
    e.outlines = {{{x0, y0, z0}, {x1, y1, z0}, {x1, y1, z1}, {x0, y0, z1}, {x0, y0, z0}}};
    e.patches = {quad_patch({x0, y0, z0}, {x1, y1, z0}, {x0, y0, z1}, {x1, y1, z1})};
    return e;
}

// A horizontal rectangle patch at height z.
FixturePatch flat(float x0, float y0, float x1, float y1, float z) {
    return quad_patch({x0, y0, z}, {x1, y0, z}, {x0, y1, z}, {x1, y1, z});
}

} // namespace

FixturePatch quad_patch(FixturePoint a, FixturePoint b, FixturePoint c, FixturePoint d) {
    FixturePatch patch;
    patch.kind = 1;
    patch.nu = 2;
    patch.nv = 2;
    patch.points = {a, b, c, d};
    return patch;
}

std::vector<int> build_part_base(const std::vector<FixtureEntity>& entities, bool end_chains) {
    std::vector<int> numbers;
    int status = 0;
    // Mode 3 extends an existing base, where mode 2 would start a fresh one. It must be set before
    // the files are opened.
    bsmode(3);
    bsopenv(status);
    bsopenf(status);
    int index = 0;
    for (const FixtureEntity& e : entities) {
        int n = 0;
        bsadd(e.type, n, status);
        numbers.push_back(n);
        bsset3(n, e.flag, status);
        bsset5(n, e.group * kGroupDivisor + ++index, status);
        bsset6(n, e.kind, status);
        bsset7(n, e.value, status);
        // The box starts inside out, so the first point sets both ends of each axis. An entity
        // without points keeps these values.
        float box[6] = {9999999, -9999999, 9999999, -9999999, 9999999, -9999999};
        if (!e.outlines.empty()) {
            // The link also puts an end record behind the previous chain and notes the start of
            // the new one. In a new file that start is record 3.
            bslinkv(n, status);
            for (std::size_t i = 0; i < e.outlines.size(); ++i) {
                // Breaks stand between outlines, so two outlines take one. The break goes around
                // widen and cannot stretch the box.
                if (i > 0) bsaddv(kChainBreak, kChainBreak, kChainBreak);
                for (const FixturePoint& p : e.outlines[i]) {
                    bsaddv(p.x, p.y, p.z);
                    widen(box, p);
                }
            }
        }
        if (!e.patches.empty()) {
            bslinkf(n, status);
            for (const FixturePatch& patch : e.patches) write_patch(patch, box);
        }
        if (e.with_box) bswritedim(n, box, status);
    }
    if (end_chains) {
        // Earlier chains were ended by the next link; the last one has no successor and needs its
        // end record here.
        bsaddv(kChainEnd, kChainEnd, kChainEnd);
        bsaddf(kChainEnd, kChainEnd, kChainEnd);
    }
    bssavev();
    bssavef();
    bscloseall();
    bsmode(1);
    return numbers;
}

std::vector<FixtureEntity> plate_with_boss(const PlateWithBoss& p) {
    std::vector<FixtureEntity> part;
    FixtureEntity top;
    top.value = p.height;
    top.outlines = {ring(0, 0, p.length, p.width, p.height),
                    ring(p.boss_x0, p.boss_y0, p.boss_x1, p.boss_y1, p.height)};
    // Four rectangles cover the ring around the boss: two of full length below and above it, two
    // short ones beside it. With the defaults they cover 2000 + 2000 + 600 + 600 = 5200, which is
    // 100 x 60 less the boss's 40 x 20.
    top.patches = {flat(0, 0, p.length, p.boss_y0, p.height),
                   flat(0, p.boss_y1, p.length, p.width, p.height),
                   flat(0, p.boss_y0, p.boss_x0, p.boss_y1, p.height),
                   flat(p.boss_x1, p.boss_y0, p.length, p.boss_y1, p.height)};
    part.push_back(top);

    FixtureEntity boss;
    boss.value = p.boss_top;
    boss.outlines = {ring(p.boss_x0, p.boss_y0, p.boss_x1, p.boss_y1, p.boss_top)};
    boss.patches = {flat(p.boss_x0, p.boss_y0, p.boss_x1, p.boss_y1, p.boss_top)};
    part.push_back(boss);

    // Plate walls, then boss walls, each running around its outline.
    part.push_back(wall(0, 0, p.length, 0, 0, p.height));
    part.push_back(wall(p.length, 0, p.length, p.width, 0, p.height));
    part.push_back(wall(p.length, p.width, 0, p.width, 0, p.height));
    part.push_back(wall(0, p.width, 0, 0, 0, p.height));
    // Boss walls stand on the plate, so they start at p.height and not at 0.
    part.push_back(wall(p.boss_x0, p.boss_y0, p.boss_x1, p.boss_y0, p.height, p.boss_top));
    part.push_back(wall(p.boss_x1, p.boss_y0, p.boss_x1, p.boss_y1, p.height, p.boss_top));
    part.push_back(wall(p.boss_x1, p.boss_y1, p.boss_x0, p.boss_y1, p.height, p.boss_top));
    part.push_back(wall(p.boss_x0, p.boss_y1, p.boss_x0, p.boss_y0, p.height, p.boss_top));
    return part;
}
