// collcheck: checks the tool path of one tool against the part.
//
//   collcheck tool [offset [step [chord]]]      (millimetres)
//
// It loads the tool's parameters and frame, samples the part base into a
// height grid over the part's box, builds the cutter's mesh shrunk by the
// offset, and sweeps it through the grid along the tool's point list
// (outil<n>.res), stopping at the first move after which the grid has been
// lowered anywhere: the first position where the cutter would cut into the
// part. After a collision the position goes to outil<n>.col as
// "<position> : COLLIDING TOOL POSITION"; a run that finds none removes an
// outil<n>.col of an earlier run, so that no earlier verdict stands for it.
// The position is the number of records read when the check stops, plus 1.
// The exit status is 0 (3 after a failed consistency check of the runtime).
#pragma once

#include <cstdio>

// The main sequence; returns 0.
int collcheck_main(int argc, char** argv);

// One record "%f%f%f%d" into x, y, z and code (YXZ: the first column is y);
// counts it and shows a star every progress interval; 1 on success.
int readToolpathXYZ(std::FILE* f, float& x, float& y, float& z, int& code);
int readToolpathYXZ(std::FILE* f, float& x, float& y, float& z, int& code);
// Count := 0, progress interval := cuts div 30, at least 1.
void resetProgress(int cuts);
// The number of records the readers have counted.
int recordsRead();
// "*** cutter    : ..." for corner radius r and radius R.
void printCutter(float r, float R);
