// The AF logger: for the number of ticks the logger command asked for, one
// line a tick of the autofocus sub-state, the zoom and focus group positions
// and the four detector values, after a header; then manual focus.
#include <stdio.h>

#include "lens_af.h"
#include "lens_cmd.h"
#include "lens_task.h"

namespace {

struct Column {
    const char *name;
    const void *value;
    int type;  // 0 u8, 1 u16, 2/4/5 i32, 3 float
    int width;
};

VX_INT32 af_logger_lens[5];
int first_time = 1;
int num = 0;

const Column contents[] = {
    {"mode", &af_info.mode, 5, 1},    {"vari", &lens_curr_ideal.vari, 2, 4}, {"comp", &lens_curr_ideal.comp, 2, 4},
    {"LE", &af_logger_lens[1], 2, 4}, {"LP", &af_logger_lens[2], 2, 4},      {"HE", &af_logger_lens[3], 2, 4},
    {"HP", &af_logger_lens[4], 2, 4},
};

VX_VOID print_value(const Column &c) {
    static const char *const kInt[4] = {"%0d", "%02d", "%03d", "%04d"};
    static const char *const kFloat[4] = {"%.1f", "%.2f", "%.3f", "%.4f"};
    if (c.width < 1 || c.width > 4) return;
    switch (c.type) {
    case 0:
        printf(kInt[c.width - 1], *static_cast<const VX_UINT8 *>(c.value));
        break;
    case 1:
        printf(kInt[c.width - 1], *static_cast<const VX_UINT16 *>(c.value));
        break;
    case 2:
    case 4:
    case 5:
        printf(kInt[c.width - 1], *static_cast<const VX_INT32 *>(c.value));
        break;
    case 3:
        printf(kFloat[c.width - 1], static_cast<double>(*static_cast<const VX_FLOAT *>(c.value)));
        break;
    default:
        break;
    }
}

}  // namespace

VX_VOID lens_af_logger_operation(VX_VOID) {
    if (lens_info.af_logger_val == 0) return;
    const AF_EVAL_S *r = lens_curr_opti_eval();
    for (int k = 0; k < AF_DETECTORS; ++k) af_logger_lens[1 + k] = r->eval[k];
    if (first_time == 1) {
        printf("af evaluation value.\n");
        num = static_cast<int>(sizeof contents / sizeof contents[0]);
        printf("*");
        for (int i = 0; i < num; ++i) printf("%s%s", contents[i].name, i + 1 < num ? " " : "\n");
        first_time = 0;
    }
    printf("*");
    for (int i = 0; i < num; ++i) {
        print_value(contents[i]);
        printf(i + 1 < num ? " " : "\n");
    }
    if (--lens_info.af_logger_val == 0) {
        setModeMf();
        first_time = 1;
    }
}
