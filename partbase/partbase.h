// Part base files: the work zone's database of the part to be machined, a
// main file of entity records and five companion files of point chains,
// face patches and boxes. Every file is a direct-access record file of
// 32-bit reals (partbase/direct.h):
//
//   NUMBER FILE                    FORMAT CONTENT
//        - $KMRZONE/basepart.bas   12R    record 1 counts, 2 to 9 header
//                                         records, 10 on one entity each
//        8 $KMRZONE/basevisu.bas   3R     display polylines (x, y, z)
//        9 $KMRZONE/baseusib.bas   3R     a second point chain per entity
//       10 $KMRZONE/baseusis.bas   3R     a third point chain per entity
//       11 $KMRZONE/baseface.bas   3R     face patches
//       12 $KMRZONE/basedim.bas    6R     record n: the box of entity n
//
// A companion's number is also the field of record 1 that holds its record
// count and the field of an entity record that holds the first record of
// the entity's chain in it.
//
// Record 1 of basepart.bas (integers stored as reals):
//
//   FIELD    CONTENT
//       1    number of records, the nine header records included
//       2    number of type-1 entities
//       3    number of type-2 entities
//   4 to 7   0
//       8    record count of basevisu.bas
//       9    record count of baseusib.bas
//  10 and 12 record count of baseusis.bas, packed (below)
//      11    record count of baseface.bas
//
// Record 2 holds the four part settings (fields 1 to 4, field 5 = 100).
//
// Entity record (records 10 to count):
//
//   FIELD    CONTENT
//       1    entity type: 1 or 2
//       2    not used here
//       3    flag: 1 = takes part in boxes and height grids; 2 = no box
//       4    a value of bsset4
//       5    group number x 1000 + an index within the group
//       6    kind: 3 = left out of bsbox mode 1, height grids and bszrange
//       7    a real value per entity (bszrange)
//       8    first record of the chain in basevisu.bas (0 = none)
//       9    first record of the chain in baseusib.bas (0 = none)
//  10 and 12 first record of the chain in baseusis.bas, packed
//      11    first record of the patch chain in baseface.bas (0 = none)
//
// Packed pair (fields 10 and 12): v up to 4999999 is (v, 0); above, it is
// (-(v div 1000), v mod 1000). Decoding: field 10 >= 0 gives field 10,
// else trunc(-field 10) x 1000 + trunc(field 12).
//
// Companion chains (3R files): each file starts with an end record (99998,
// 99998, 99998). An entity's chain runs from its first record to the next
// record whose first value is 99998; inside it a first value beyond 90000
// breaks between polylines.
//
// Face patches (baseface.bas): a sequence of patches ended by a record whose
// first value truncated is 99998. A patch is a kind record (kind, -, -);
// kind 1 (grid): (nu, nv, -) then nu x nv points, u fastest; any other kind
// (point groups): count records (n, -, -) each followed by n points, a count
// of 0 ending the patch. Points whose x or z is at least 90000 are skipped
// by the box routines.
//
// basedim.bas: record n is entity n's box (xmin, xmax, ymin, ymax, zmin,
// zmax); a first value beyond +-90000 marks an entity without box.
//
// Module state, one set per process: the open mode (1 read, the initial
// one; 2 new; 3 update) for files opened later; per file an open flag, a
// handle and (files 8 to 11, basepart) a record count; the type counts; the
// running box of the box routines (all zeros at start).
//
// Statuses: 0 success; 1 the module's own failures (a missing file in mode
// 1, a record number beyond the count, an unknown entity type, a field
// number or companion number out of range); else a record layer code.
//
// Reads that fail never hand back stale data: a companion read that fails
// gives the end record (99998, 99998, 99998), a basedim read that fails a
// box marked absent, and the chain walks stop at the first failed read.
#pragma once

#include <cstdint>
#include <string>

constexpr int kBaseVisu = 8;   // basevisu.bas: display polylines
constexpr int kBaseUsib = 9;   // baseusib.bas
constexpr int kBaseUsis = 10;  // baseusis.bas (packed counts and links)
constexpr int kBaseFace = 11;  // baseface.bas: face patches
constexpr int kBaseDim = 12;   // basedim.bas: entity boxes

constexpr int kPartFields = 12;        // reals of a basepart.bas record
constexpr int kPartHeaderRecords = 9;  // records 1 to 9
constexpr int kFirstEntityRecord = 10;
constexpr int kBoxFields = 6;          // reals of a basedim.bas record

constexpr float kChainEnd = 99998.0f;   // first value of an end record
constexpr float kChainBreak = 99999.0f; // a polyline break written by writers
constexpr float kBreakBound = 90000.0f; // first values beyond it break polylines
constexpr int kPackLimit = 4999999;     // largest record number stored unpacked

constexpr int kBsFailed = 1;  // the module's own failure status

// ------------------------------------------------------------ basepart.bas
void bsmode(int mode);
void bsopen(int& status);
void bsread(int n, float rec[kPartFields], int& status);
void bswrite(int n, const float rec[kPartFields], int& status);
void bsadd(int type, int& n, int& status);
void bshead(int k, int& value, int& status);
void bsrec(int n, int& m, int& status);
void bsgetf(int n, int k, int& ivalue, float& rvalue, int& status);
void bssetf(int n, int k, float rvalue, int& status);
void bssetp(int n, float a, float b, int& status);

// Field accessors: setters of integer fields store the integer as a real.
void bsset3(int n, int i, int& status);
void bsset4(int n, int i, int& status);
void bsset5(int n, int i, int& status);
void bsset6(int n, int i, int& status);
void bsset7(int n, float r, int& status);
void bsget3(int n, int& i, int& status);
void bsget4(int n, int& i, int& status);
void bsget5(int n, int& i, int& status);
void bsget6(int n, int& i, int& status);
void bsget7(int n, float& r, int& status);
void bsget8(int n, int& i, int& status);
void bsget9(int n, int& i, int& status);
void bsget10(int n, int& i, int& status);  // the decoded pair of 10 and 12
void bsget11(int n, int& i, int& status);

// --------------------------------------------------------- companion files
void bsopenu(int u, int& status);
void bsopenv(int& status);
void bsopenb(int& status);
void bsopens(int& status);
void bsopenf(int& status);
void bsopend(int& status);
void bsread3(int u, int n, float& x, float& y, float& z, int& status);
void bsreadv(int n, float& x, float& y, float& z, int& status);
void bsreadb(int n, float& x, float& y, float& z, int& status);
void bsreads(int n, float& x, float& y, float& z, int& status);
void bsreadf(int n, float& x, float& y, float& z, int& status);
void bsreaddim(int n, float rec[kBoxFields], int& status);
void bswritedim(int n, const float rec[kBoxFields], int& status);
void bscnt(int u, int& count);
void bsinc(int u, int& count);
void bsunit(int u, int& handle);
void bsadd3(int u, float x, float y, float z);
void bsaddv(float x, float y, float z);
void bsaddb(float x, float y, float z);
void bsadds(float x, float y, float z);
void bsaddf(float x, float y, float z);
void bslink(int n, int u, int& status);
void bslinkv(int n, int& status);
void bslinkb(int n, int& status);
void bslinks(int n, int& status);
void bslinkf(int n, int& status);
void bssavecnt(int u);
void bssavev();
void bssaveb();
void bssaves();
void bssavef();
void bsclosev(int& status);
void bscloseb(int& status);
void bscloses(int& status);
void bsclosef(int& status);
void bsclosed(int& status);
void bsclose();
void bscloseall();

// The expanded name of a part base file ("basepart.bas" or a companion's
// file name, in the work zone) as the module opens it, and whether a file
// of that name exists (also when the name is too long for the record layer
// to open it).
std::string bsfilename(const char* file, bool& exists);

// ----------------------------------------- boxes, groups, packing, settings
void bsbox(int mode, float box[6]);
void bsentbox(int n, float box[6]);
void bsboxclr();
void bsboxadd(float x, float y, float z);
void bsboxget(float box[6]);
void bsvisbox(int n, int slot);
void bsfacbox(int n, int slot);
void bsdimbox(int mode, float box[6]);
void bszrange(float& zmin, float& zmax);
void bsgrpr7(int group, float value);
void bsgrpi3(int group, int value);
void bsgrph(int group);
void bsgrps(int group);
void bsunpack(int v, float& a, float& b);  // record number -> pair
void bspack(float a, float b, int& v);     // pair -> record number
void bsrdset(int& s1, int& s2, int& s3, int& s4);
void bswrset(int s1, int s2, int s3, int s4);
