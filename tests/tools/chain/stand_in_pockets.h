// Pockets straight from the maker's level outlines, standing in for the
// pocket stage: qmt.dim, qmt.rec, qmt.dat, qmt.pnt and qmt.opt of a zone in
// which qmt98a and "samplezone pieces" have run, so that qmt98c can run on
// the sample parts' own geometry.
#pragma once

#include <string>
#include <vector>

namespace chaincheck {

// The zone's environment from its zone.env (export NAME='value' lines).
std::vector<std::string> zone_environment(const std::string& zone);

// The tool centre's regions of every level of qmt.lev: the stock less the
// material above the level grown by the tool's flat radius, the stock's
// own rectangle cut with its rings (mode 1), every other region as a pocket
// (mode 3). Test assertions report a zone that cannot be read.
void write_pockets(const std::string& zone);

} // namespace chaincheck
