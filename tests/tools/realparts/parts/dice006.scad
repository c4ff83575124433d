// openscad's Old/example006.scad above z = 20: the top of a 100 mm cube with
// rounded edges (radius 10) and four spherical dimples of radius 10 sunk in its
// top face at (+-25, +-25), 30 mm high.
$fn = 16;
use <example006.scad>
intersection() {
  example006();
  translate([-60, -60, 20]) cube([120, 120, 40]);
}
