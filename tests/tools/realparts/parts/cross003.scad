// openscad's Old/example003.scad scaled x2: a 60 mm cube with a 30 mm square arm
// on every face, slotted through by three 20 mm square channels (one of them
// vertical: a square hole through the top arm), 80 x 80 x 80 mm.
use <example003.scad>
scale(2) example003();
