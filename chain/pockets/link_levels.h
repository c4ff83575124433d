// Step 4 of qmt98b: linking each level's contours to the outer contour of
// the part.
//
// The outer contour of qmt.ccv, offset inwards by A1 + 0.2, is the reference
// contour O. Every contour of a level is classed against O (pocket_mode):
//   class 1  counter-clockwise and wholly outside O, its box within d of O's
//            (the stock's own outline): written as it is;
//   class 2  counter-clockwise, crossing O or well apart from it;
//   class 3  inside O (an island, or an outer contour inside the part).
// A counter-clockwise contour that is not class 1 gathers the islands
// nearer than 2 d by splicing them in; an island that is left gathers the
// other islands near it. Each gathered region is cleaned by an offset by d
// and the counter-offset of each of its contours (fit), and the level file
// niv<k>.tmp is written anew with the regions.
//
// d = min(B, R) + min(A2, 2 R) + 0.5 with R, B from opt02 and A2 from opt00.
//
// niv<k>.tmp as this step writes it: for each region a separator record
// (99999, 99999), the region's entries (its contours, each followed by a
// separator) and a separator record.
#pragma once

#include "chain/pockets/pocket_lists.h"

#include <functional>

// Offsetting as fit uses it: ch_offset_contours's arguments and status.
using OffsetRoutine = std::function<void(float d, int n, const float* x, const float* y, int& m,
                                         std::vector<float>& xo, std::vector<float>& yo,
                                         int& status)>;

// Mode of the contour T against the reference contour O: 1 when no point of
// T (nor of the quarter points of its segments) lies inside O; 2 as soon as
// more than one point was found on each side; 3 when some lie inside and
// fewer than 5 outside; 2 for the remaining case (points on both sides,
// found only at the end), where the contour crosses O.
void pocket_mode(const PointList& o, int n, const float* x, const float* y, int& mode);
inline void pocket_mode(const PointList& o, const PointList& t, int& mode) {
    pocket_mode(o, t.size(), t.x.data(), t.y.data(), mode);
}

// The region T (contours each followed by a separator) offset by d and each
// result contour counter-offset by d, the whole gathered in U: the region
// without its parts narrower than 2 d. Below d = 0.1 U is T copied. A failed
// counter-offset is retried once with d + 0.5; a failure of the first
// offset, or of the retry, prints " error in subroutine fit" and stops.
void fit(const PointList& t, float d, PointList& u);
// fit with another offsetting routine (for tests of the retry).
void fit_with(const PointList& t, float d, PointList& u, const OffsetRoutine& offset);

// Writes a separator record, the list's entries and a separator record.
void write_list(int unit, const PointList& list);

// Writes a separator record, then the counter-clockwise pieces and then the
// others, each followed by a separator record, and closes the unit.
void write_ccw_first(int unit, const std::vector<PieceRange>& pieces, const PointList& points);

// Classes and links the pieces of one level with the link distance d and
// writes the regions to the unit.
//
// keep_room (the stage sets it): the level's contours are positions the
// tool's axis can take, so no room of them may be lost to fit. A region
// (an outer contour with the islands it took, or islands alone) whose
// fitted form has lost a part of it (a stroke or bay narrower than 2 d, a
// corner rounded with the radius d, a passage between islands) is written
// as gathered, unfitted, and the offset passes cut it. A contour smaller
// than 0.05 both ways (what is left of a slot exactly as wide as the
// tool) holds no room and is left out.
void link_level_pieces(float d, int unit, const std::vector<PieceRange>& pieces,
                       const PointList& points, const PointList& o, bool keep_room = false);

// The link distance of the step from the option values.
float link_distance(float r, float b, float a2);
