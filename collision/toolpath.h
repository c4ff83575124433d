// toolpath: loading a tool and the part for the collision check, and the
// tool path text files (a tool's point list, outil<n>.res).
//
// Tool path file: a header line read "%f%d%d%d" (a real and three integers,
// the first integer the column flag: 0 x y z code, else y x z code), then
// one record per line read "%f%f%f%d". A record whose first coordinate is
// 99999 or more is a separator. Written headers are "%10.3f%10d%10d%6d" and
// records "%10.*f%10.*f%10.*f%6d", each line ended by CR LF.
//
// Results are 1 for success and 0 for failure unless said otherwise.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "collision/point.h"
#include "stores/pointlist.h"

constexpr float kPathSeparatorX = 99999.0f;  // records from this x on separate paths

// ------------------------------------------------------ tool and part loading
// Tool record, frame, zone scale, part box (bsbox mode 2), tool path name
// and its record count; 0 when the tool record or the frame cannot be had.
int loadToolAndPart(int n, std::string& toolpath, int& cuts, std::vector<float>& record, float box[6],
                    float& scale);
// 140 reals (every one 0 first): tool n's parameter file as stored for
// n > 0, the current tool in internal units for n <= 0; 0 without memory.
int readToolRecord(std::vector<float>& record, int n);
// Defines the computation frame (slot 3) from outil<n>.mul with the zone's
// scale; 0 for n <= 0 or a frame file that fails.
int loadToolFrame(int n);
int readZoneScale(float& scale);
int loadPartBox(float box[6], int mode);
int toolpathName(int n, std::string& name);
// Records of the tool path file, measured from its size and its first line:
// (size + 2) div record length - 2; cuts = 0 and 0 when that is negative or
// the file cannot be opened or measured. The formfile unit it takes stays
// open.
int countCuts(const std::string& name, int& cuts);
int countCutsOfTool(int n, int& cuts);
// Code 40 of the tool's information file, "xmin ymin zmin xmax ymax zmax",
// into a box (xmin, xmax, ymin, ymax, zmin, zmax); 1 when six were read.
int readToolpathBox(int n, float box[6]);

// ---------------------------------------------------------- tool path files
// Opened "r" with the header read; null (flag 0) when the header does not
// hold four fields.
std::FILE* openToolpath(const std::string& name, int& flag);
std::FILE* openToolpathOfToolFlag(int n, int& flag);
std::FILE* openToolpathOfTool(int n);
std::FILE* openToolpathPlain(const std::string& name);
std::FILE* createToolpath(const std::string& name, float value, int i1, int i2, int i3);
std::FILE* createToolpathOfTool(int n, float value, int i1, int i2, int i3);
// Each gives the number of fields converted.
int readToolpathFlag(std::FILE* f, int& flag);
int skipToolpathHeader(std::FILE* f);
int readToolpathHeader(std::FILE* f, float& value, int& i1, int& i2, int& i3);
int writeToolpathHeader(std::FILE* f, float value, int i1, int i2, int i3);
int readToolpathRecord(std::FILE* f, float& x, float& y, float& z, int& code);
int readToolpathPoint(std::FILE* f, float& x, float& y, float& z);
// Read on while the first coordinate is 99999 or more.
int readToolpathRecordSkip(std::FILE* f, float& x, float& y, float& z, int& code);
int readToolpathPointSkip(std::FILE* f, float& x, float& y, float& z);
int writeToolpathRecord(std::FILE* f, float x, float y, float z, int code, int precision);
int writeToolpathPoint(std::FILE* f, float x, float y, float z);

// ------------------------------------------- frame 1 <-> computation frame
int pointFrameToCalc(float x, float y, float z, float& xo, float& yo, float& zo);
int pointFrameToCalc(float& x, float& y, float& z);
int pointFrameToCalc(Point3& p);
int pointCalcToFrame(float x, float y, float z, float& xo, float& yo, float& zo);
int pointCalcToFrame(float& x, float& y, float& z);
int pointCalcToFrame(Point3& p);
int vectorFrameToCalc(float x, float y, float z, float& xo, float& yo, float& zo);
int vectorFrameToCalc(float& x, float& y, float& z);
int vectorFrameToCalc(Point3& p);
int vectorCalcToFrame(float x, float y, float z, float& xo, float& yo, float& zo);
int vectorCalcToFrame(float& x, float& y, float& z);
int vectorCalcToFrame(Point3& p);
