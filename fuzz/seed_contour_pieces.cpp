// Seeds of fuzz_contour_pieces: piece tables over point files as the
// programs outside the system leave them for the pocket stage, written with
// the runtime's list-directed and direct writes.
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "platform/recio.h"

namespace {

// Point numbers count from 1 and both ends belong to the piece. The first may be the larger: {18,
// 13, 1, 2} names six points in falling order.
struct Row {
    std::int32_t first, last, group, type;
};

std::string table_file(const std::string& path, const std::vector<Row>& rows) {
    const int unit = 41;
    rt::OpenOptions o;
    o.status = rt::Status::Replace;
    (void)rt::open(unit, path, o);
    // One line per row. The unit is closed before the file is read back, so the returned bytes are
    // complete, and the next call replaces the file.
    for (const Row& r : rows) (void)rt::write_list(unit, r.first, r.last, r.group, r.type);
    (void)rt::close(unit);
    return kmrfuzz::read_whole(path);
}

std::string point_file(const std::string& path, const std::vector<std::pair<float, float>>& pts) {
    const int unit = 42;
    rt::OpenOptions o;
    o.status = rt::Status::Replace;
    o.form = rt::Form::Unformatted;
    o.access = rt::Access::Direct;
    // Two coordinates, the constant 5.0 and a 32-bit integer, four bytes each. The length must
    // change along with the items written below.
    o.recl = 16;
    (void)rt::open(unit, path, o);
    const std::int32_t unused = 0;
    // Direct access counts records from 1, so pts[0] becomes record 1, matching the numbers in the
    // table rows.
    for (std::size_t i = 0; i < pts.size(); ++i)
        (void)rt::write_raw(rt::rec(unit, static_cast<int>(i + 1)), pts[i].first, pts[i].second, 5.0f, unused);
    (void)rt::close(unit);
    return kmrfuzz::read_whole(path);
}

// A square of side 10 cut into four pieces, alternating walking types.
std::vector<std::pair<float, float>> square() {
    // Each side adds six points, 24 in all, and the corners appear twice: points 6 and 7 are both
    // (10, 0). The table rows in main() rely on this numbering, with 13 to 18 on the side y = 10.
    std::vector<std::pair<float, float>> p;
    for (int i = 0; i <= 5; ++i) p.push_back({2.0f * static_cast<float>(i), 0});
    for (int i = 0; i <= 5; ++i) p.push_back({10, 2.0f * static_cast<float>(i)});
    for (int i = 5; i >= 0; --i) p.push_back({2.0f * static_cast<float>(i), 10});  // walked backwards
    for (int i = 5; i >= 0; --i) p.push_back({0, 2.0f * static_cast<float>(i)});
    return p;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    const std::string dir = argv[1];
    const std::string tab = dir + "/.tab", res = dir + "/.res";
    const std::string pts = point_file(res, square());
    kmrfuzz::put_seed(argv[1], "square",
                      kmrfuzz::pack_files({table_file(tab, {{1, 6, 1, 1}, {7, 12, 1, 1}, {18, 13, 1, 2}, {19, 24, 1, 1}}),
                                           pts, "2.0 0.01 1 0\n"}));
    // The group numbers 7, 3 and 9 are neither consecutive nor rising, and group 3 splits one side
    // into points 13 to 14 and 15 to 18.
    kmrfuzz::put_seed(argv[1], "groups",
                      kmrfuzz::pack_files({table_file(tab, {{1, 6, 7, 1}, {7, 12, 7, 2}, {13, 14, 3, 1}, {15, 18, 3, 1},
                                                            {19, 24, 9, 1}}),
                                           pts, "1.0 0.015 3 0\n"}));
    // The smallest pieces, one of two points and one of a single point, with an empty third file.
    kmrfuzz::put_seed(argv[1], "short", kmrfuzz::pack_files({table_file(tab, {{1, 2, 1, 1}, {3, 3, 1, 2}}), pts, ""}));
    // Both scratch files lie in the corpus directory and would otherwise remain among the seeds.
    std::remove(tab.c_str());
    std::remove(res.c_str());
    return 0;
}
