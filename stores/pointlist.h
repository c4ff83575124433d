// Point-list files (tool paths between programs): a header line and one
// line per point, text records ending CR LF.
//
//   Header, 36 columns ("(f10.3,2i10,i6)" or "(F10.2,2I10,I6)"):
//     1-10  real     not used by our readers (2 from curvepts, 99999 from isopts)
//    11-20  integer  column order: 0 x, y, z; any other value y, x, z
//    21-30  integer  0
//    31-36  integer  0
//   Point record, 36 columns ("(3f10.3,i6)", or "(3F10.2,I6)" for a
//   separator or a value that would not fit):
//     1-10 x, 11-20 y, 21-30 z, 31-36 code
//   Codes: -1003 tool-path point; 9999 separator between paths (x of 90000
//   or more); -1004 start marker (99999, 99999, 99999), first after the
//   header.
//
// The module works on numbered units of the record I/O runtime.
#pragma once

#include <string_view>

constexpr int kPointCode = -1003;
constexpr int kSeparatorCode = 9999;
constexpr int kStartMarkerCode = -1004;
constexpr float kPointSeparatorX = 90000.0f; // x from which a record separates paths
constexpr float kThreeDecimalsLow = -10000.0f; // coordinates above this keep 3 decimals

// Opens tool n's point list (outil<n>.res) and reads its header: value and
// flag, or -1.0 and -1 when the file cannot be opened or read.
void opnres(int unit, int n, float& value, int& flag);
// Creates tool n's point list and writes the header.
void creres(int unit, int n, int flag, float value);
void opfres(int unit, std::string_view name, int& flag, float& value);
// Creates (replacing) the named file and writes value and flag with
// F10.2, I10: a failed open or write ends the program.
void crfres(int unit, std::string_view name, int flag, float value);
// One record: three decimals when z < 90000 and x, y and z are all above
// -10000, else two; a failed write ends the program.
void ecores(int unit, float x, float y, float z, int code);
// One record read list-directed; end 0 after a read, 1 at the end of the
// file or on an error.
void lires(int unit, float& x, float& y, float& z, int& code, int& end);
