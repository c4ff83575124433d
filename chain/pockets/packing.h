// Step 6 of qmt98b: the pocket files packed into one direct-access file.
//
// qmt.rec (fixed records of 8 bytes, opened without being emptied): record
// r holds x, y as two 32-bit reals; the records of the pocket files one
// after the other, levels ascending, pockets ascending within a level, each
// file's records in file order, separators included.
//
//   offset  size  field
//   0       4     x   (float, little-endian)
//   4       4     y   (float, little-endian)
//
// qmt.dat (segmented): one record per pocket in the same order: level,
// pocket, first record, last record (four 32-bit integers). An empty pocket
// file gives first = 0 and last = the record reached before it.
//
// The level files niv<k>.tmp and qmt98a's dz.x and dz.y are removed first.
#pragma once

// Record length of qmt.rec in bytes.
constexpr int kPocketRecordLength = 8;

// Opens qmt.rec (its name expanded) on a free unit as a direct-access file
// of 8-byte records: an existing one (a missing file ends the program
// through the runtime, status 1), or created when missing.
int open_pocket_records(bool existing);

// The packing itself (steps 5 and 6 of the routine).
void pack_pocket_files();
