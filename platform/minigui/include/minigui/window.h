/* The windowing library: see common.h. */
#include "common.h"
