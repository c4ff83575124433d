/*
 * Passes the command line to collcheck_main and exits with its result.
 */
#include "collision/collcheck.h"

int main(int argc, char** argv) { return collcheck_main(argc, argv); }
