#include "lens_ops.h"
