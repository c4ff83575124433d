// formfile: text files of fixed-length lines read by record number, on ten
// units (0 to 9).
//
// Opendf takes the record length from the first line: its length with its
// line end, plus every further CR or LF that follows directly. Record n
// starts at (n - 1) x record length. Messages are printed on standard
// output, each followed by a line end.
//
//   ROUTINE  RESULTS
//   Opendf   0; -4 invalid unit; -1 unit busy; -2 file cannot be opened;
//            -3 the first line's field count differs from the format's
//            conversions; -7 read error
//   Rlendf   the record length; -4 invalid unit; -5 unit not opened
//   Readdf   0; -4; -5; -6 record cannot be reached; -7 read error
//   Closedf  0; -4; -5
#pragma once

constexpr int kFormUnits = 10;
constexpr int kFormLine = 128;  // characters of a line read at most

// The first unit that is not busy, -1 when all are.
int findFreeUnit();
int Opendf(int unit, int ignored, const char* name, const char* format);
int Rlendf(int unit);
// Scans the fields of record n with the unit's format, one pointer per
// conversion, stopping at the first field that does not convert.
int Readdf(int unit, int n, ...);
int Closedf(int unit);
// The size in bytes of the file open on the unit, -1 when it cannot be told.
long formFileSize(int unit);
