// Surface save and load: a surface bloc with its curves written to a text
// unit and loaded back into the Entity table, and point lists kept in a
// direct-access point file.
//
// Saved surface: the surface bloc as ecbloc writes it, then its curves (the
// profile of a surface of revolution, curves 1 and 2 of a ruled surface).
// A curve bloc is written as its bloc (an arc also writes its frame bloc
// after it), a composite as its bloc then each component; a curve held by
// value as one record with its negated type followed by its data:
//   1, 4, 6   n; n records x y z (double)
//   2         n; n records x y
//   5         n; t0 t1; then n again and the points
//   9         n; n records x y z w; d; rational; tmin tmax; n + d + 1 knots
//
// Point file: formatted direct access, records of 33 characters, each one
// point "(2F16.6)". Before the points of a list the first and last record
// numbers used are written to the text unit (both 0 for fewer than two
// points); a running counter gives the next free record.
#pragma once

#include <string_view>

constexpr int kPointFileRecord = 33;

void ecsurf(int unit, int address);
// A curve given by reference from the bloc at `base` (an offset, or the
// negated type of a curve held by value).
void eccrbr(int unit, int base, int ref);
void eccmp(int unit, int address);
// The reader's curve held by value of the type.
void eccorb(int unit, int type);

// The points x, y (n of them) after their record range.
void ecpts(int unit, int point_unit, const float* x, const float* y, int n);
void ecrsdt(int point_unit, int record, float x, float y);
void oprsdt(int unit, std::string_view name, int& ok);
// One record of the point file of the current surface (of type 11).
void chrest(int type, int index, float& x, float& y);

// Frees the current surface, loads a surface of type 11 and its curves
// into new blocs, then reads the record range; ok = 1 when first > 0.
void chsurf(int unit, int type, int& ok, int& first, int& last);
[[nodiscard]] int chsrev(int unit);
[[nodiscard]] int chcmp(int unit);
[[nodiscard]] int chcrba(int unit);
// Reads a curve held by value (its negated type first); returns the type.
[[nodiscard]] int chcorb(int unit);
// The current surface's range words (3 to 6) and value word (2); stops
// unless it has the type.
void srfcur(int type, float& u0, float& u1, float& v0, float& v1, float& value);
// The address of the current surface (0 when none is loaded).
[[nodiscard]] int current_surface();
// The next free record of the point file.
[[nodiscard]] int point_file_next();
