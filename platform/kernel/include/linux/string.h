#ifndef VXK_LINUX_STRING_H
#define VXK_LINUX_STRING_H

#include <string.h>

#endif
