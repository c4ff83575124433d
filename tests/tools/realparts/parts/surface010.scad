// openscad's Old/example010.scad scaled x2: a free-form surface (two copies of a
// sine-product height map, one turned by 45 degrees, intersected) on its base,
// about 90 x 90 mm, z -22 to 14.
scale(2) { include <example010.scad> }
