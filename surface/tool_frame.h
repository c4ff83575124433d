// The tool frame file of a tool ("outil<n>.mul", named as the other tool
// files are): nine records the curve library does not use, then two records
// of two reals each, which it reads as lengths of the work zone's scale.
#pragma once

constexpr int kToolFrameSkipped = 9;   // records before the two that are read

// Reads the two records of two reals of tool n's frame file on a free unit
// and multiplies the four values by the zone scale. When the file cannot be
// opened nothing is read; when a record cannot be read (a malformed number,
// the end of the file) the file is closed and the four values stay as they
// were.
void multvu(int n, float& a1, float& b1, float& a2, float& b2);
