// The contour geometry kernel: one include for the stage programs.
#pragma once

#include "contour/primitives.h"
