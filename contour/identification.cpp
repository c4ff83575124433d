/*
 * Forwards a kernel module's identification text unchanged to set_program_name, holding no state
 * itself.
 */
#include "contour/identification.h"

#include "services/messages.h"

void ch_name_module(std::string_view text) { set_program_name(text); }
