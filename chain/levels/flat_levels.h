// Flat levels: heights of the tool's centre at which it would rest on a flat
// area of the part, from the flat segments of both section directions and
// from the horizontal faces of the part base. Levels lying too close to one
// are moved just below it.
//
// Files:
//   $TMP/zplat.x, zplat.y  read, then deleted (written by scan_sections)
//   $TMP/zrep.tmp          segmented; one record per flat level from the
//                          sections, highest first: int32 number in the
//                          flat-level list, real height; at most 2000
//
// The flat-level list is the program state's flat_levels (levels.h): the
// sections fill at most 2000 places; the part base's faces are added
// beyond them without bound.
#pragma once

constexpr int kFlatLevelsFromSections = 2000;  // places filled from the sections
constexpr int kCandidateHeights = 10000;       // distinct heights per direction
constexpr float kFaceFlatness = 0.05f;         // part_flat_faces' tolerance

// Flat levels from zplat.x and zplat.y with the count threshold T; writes
// zrep.tmp and deletes the zplat files.
void merge_flat_levels(int threshold);
// Loads the tool again, defines the computation frame from outil<n>.mul and
// adds the flat faces of the part base; U is the lowest face height.
// A tool parameter 1 of 0 stops with "rdata(1)=0 !".
void part_flat_levels(float& lowest);
// One flat level w + zmax per flat face of the part base.
void part_flat_faces(float tolerance, float w, float& lowest);
// Replaces the first flat level within 0.02 of z by z; found 1 then.
void flat_level_merge(float z, int& found);
// Moves a level (less c) lying within m - 0.1 of a flat level to m - 0.1
// below it (the last such flat level in list order decides).
void level_shift_off_flat(float level, float c, float m, float& new_level, int& moved);
