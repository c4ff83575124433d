// The seven steps of qmt98b, the pocket preparation stage, in the order the
// stage runs them. Each step takes no arguments and works only through the
// files in $TMP that the steps before it left (see frame.h for the files,
// the option values and the helpers the steps share):
//
//   1 prep_chain_pieces      kmrcon.tab/.res -> plan<k>.tmp, residu.tnp
//   2 prep_plane_passes      plan<k>.tmp, residu.tnp/.tmp -> niv<k>.tmp
//                            (then the bull-nose rebuild when A1 > 0.001)
//   3 prep_outer_contour     usict.tmp -> qmt.dim, qmt.crv, qmt.ccv
//   4 prep_link_levels       niv<k>.tmp, qmt.ccv -> niv<k>.tmp
//   5 prep_find_pockets      niv<k>.tmp -> pm<k>.<j>, qmt.opt, qmt.pnt
//   6 prep_pack_pockets      pm<k>.<j> -> qmt.rec, qmt.dat
//   7 prep_classify_pockets  qmt.opt, qmt.rec, qmt.dat, qmt.ccv -> qmt.opt
#pragma once

void prep_chain_pieces();      // step 1: chain each level's contour pieces
void prep_plane_passes();      // step 2: close the chained pieces into contours
void prep_outer_contour();     // step 3: stock box and outer contour
void prep_link_levels();       // step 4: regions of each level against qmt.ccv
void prep_find_pockets();      // step 5: pockets, pocket chains, start points
void prep_pack_pockets();      // step 6: pack the pockets into qmt.rec/qmt.dat
void prep_classify_pockets();  // step 7: pocket modes and chain order

// The bull-nose rebuild that ends step 2: every level file niv<k>.tmp is
// rebuilt from its regions offset by a1.
void bullnose_levels(float a1);

// The stage's road: crash marker protocol, progress lines, trace pauses and
// the seven steps. Returns 0 (every stop inside a step ends the process).
int pocket_prep_main();
