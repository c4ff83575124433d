// isopts: ISO program to point list, through a console dialogue.
#include "converters/iso_points.h"
#include "platform/recio.h"

int main() { rt::exit_program(isopts_run()); }
