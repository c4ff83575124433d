/*
 * Passes the command line to pipeview_main and exits with its status.
 */
#include "clients/pipeview.h"

int main(int argc, char** argv) { return pipeview_main(argc, argv); }
