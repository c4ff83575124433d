// Control net of a surface: nu x nv points, each x, y, z (double) and a
// fourth value w. The first 100000 points are kept in memory, the others on
// unit 54, a direct-access unformatted file of 16-byte records (four 32-bit
// reals) that the caller opens; record number = point number - 100000.
// Point (i, j), counted from 0, is point number j x nu + i + 1.
#pragma once

constexpr int kNetInMemory = 100000;
constexpr int kNetOverflowUnit = 54;
constexpr int kNetRecordBytes = 16;

// Reads nu x nv records x y z w list-directed from the unit.
void nurlec(int nu, int nv, int unit);
// Reads them from 16-byte direct-access records after `record` (advanced).
void nurlcd(int nu, int nv, int unit, int& record);
// Coordinate k (1 to 3), the fourth value, or all four values of (i, j).
[[nodiscard]] double nurcrd(int i, int j, int k);
[[nodiscard]] double nurval(int i, int j);
void nurpnt(int i, int j, double& x, double& y, double& z, double& w);
