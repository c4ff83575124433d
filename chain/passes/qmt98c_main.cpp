// qmt98c: the offset-pass stage of the roughing chain.
#include "chain/passes/passes.h"

int main() { return offset_pass_main(); }
