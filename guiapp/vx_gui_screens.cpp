// The screens' painters, the pointer handling, pen strokes and the browser's
// file list. Each screen's own unit fills its painter in; until then a
// screen paints nothing over the live picture.
#include "minigui_test.h"

VX_VOID MiniguiTest::Vx_Draw(HDC) {}
