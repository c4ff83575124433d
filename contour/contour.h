// The contour geometry kernel: one include for the stage programs.
#pragma once

#include "contour/arcs.h"
#include "contour/bezier_fit.h"
#include "contour/chaining.h"
#include "contour/circle_loops.h"
#include "contour/clipping.h"
#include "contour/min_distance.h"
#include "contour/offset.h"
#include "contour/orientation.h"
#include "contour/primitives.h"
#include "contour/union.h"
