// What the settings file holds, and how often it was saved, as the tests of
// the handlers that save it read them.
#ifndef VX_TEST_SETTINGS_FILE_H
#define VX_TEST_SETTINGS_FILE_H

#include <cJSON.h>

#include <cmath>
#include <string>

#include "sim.h"
#include "vx_settings.h"

namespace vxtest {

// Every save that lands ends with the shell's sync.
inline int settings_saves() {
    int n = 0;
    for (const std::string& c : vxsim::shell_log()) n += c == "sync";
    return n;
}

// A member of the settings file; NaN when the file or the member is missing.
inline double settings_value(const char* key) {
    bool ok = false;
    const std::string text = vxsim::read_file(VX_SETTINGS_FILE, &ok);
    cJSON* root = ok ? cJSON_Parse(text.c_str()) : nullptr;
    const cJSON* item = cJSON_GetObjectItem(root, key);
    const double v = cJSON_IsNumber(item) ? item->valuedouble : NAN;
    cJSON_Delete(root);
    return v;
}

}  // namespace vxtest

#endif
