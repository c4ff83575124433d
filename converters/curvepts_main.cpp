// curvepts: "limit.kmr" to the point list "limit.res".
#include "converters/curve_points.h"
#include "platform/recio.h"

int main() { rt::exit_program(curvepts_run()); }
