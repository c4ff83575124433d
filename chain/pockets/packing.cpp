// Step 6 of qmt98b: packing the pockets into qmt.rec and qmt.dat.
#include "chain/pockets/packing.h"

#include "chain/pockets/frame.h"
#include "chain/pockets/pocket_lists.h"
#include "chain/pockets/steps.h"
#include "platform/recio.h"
#include "services/fileunits.h"

#include <string>

namespace {

// Copies the pocket files into one direct-access file and lists each pocket's record range in
// qmt.dat. The level files and the two dz files are deleted first, then levels and pockets are
// walked in ascending order, and each pocket file is deleted once copied. The walks rely on
// numbering without gaps: a level lacking pocket 1 ends the packing, and a missing pocket ends its
// level.
constexpr int kMaxLevels = 1000;
// Level file names hold at most three digits.
constexpr int kMaxLevelFiles = 999;
constexpr int kMaxPockets = 100;

bool exists(const std::string& name) {
    int flag = 0;
    file_exists(name, flag);
    return flag == 1;
}

// Opens and closes the file with deletion; a missing file is passed over.
void remove_records_file(const std::string& name) {
    const int unit = open_tmp_records(name);
    if (unit >= 0) (void)rt::close(unit, true);
}

} // namespace

int open_pocket_records(bool existing) {
    const int unit = step_unit();
    rt::OpenOptions direct;
    direct.status = existing ? rt::Status::Old : rt::Status::Unknown;
    direct.form = rt::Form::Unformatted;
    direct.access = rt::Access::Direct;
    // One x, y pair fills one record, so a record number addresses a single point.
    direct.recl = kPocketRecordLength;
    (void)rt::open(unit, expanded_tmp_name("$TMP/qmt.rec"), direct);
    return unit;
}

void pack_pocket_files() {
    const int rec = open_pocket_records(false);
    const int dat = create_tmp_records("$TMP/qmt.dat");

    std::int32_t r = 0;
    // A level without pockets (nothing of it had room for the tool, or its
    // contours were lost) does not end the packing: the levels below it
    // keep theirs.
    for (std::int32_t k = 1; k <= kMaxLevels; ++k) {
        if (!exists(pocket_path(k, 1))) continue;
        for (std::int32_t j = 1; j <= kMaxPockets; ++j) {
            const int unit = open_tmp_records(pocket_path(k, j));
            if (unit < 0) break;
            std::int32_t first = 0;
            for (;;) {
                float x = 0.0f, y = 0.0f;
                if (rt::read_raw(unit, x, y) != rt::kOk) break;
                ++r;
                rt::write_raw(rt::rec(rec, r), x, y);
                if (first == 0) first = r;
            }
            rt::write_raw(dat, k, j, first, r);
            (void)rt::close(unit, true);
        }
    }
    (void)rt::close(rec);
    (void)rt::close(dat);
}

void prep_pack_pockets() {
    for (int k = 1; k <= kMaxLevelFiles; ++k)
        if (exists(niv_path(k))) remove_records_file(niv_path(k));
    remove_records_file("$TMP/dz.x");
    remove_records_file("$TMP/dz.y");
    pack_pocket_files();
}
