/* The board's shell: every system()/popen() of the firmware goes through here.
 * On the PC the simulated board carries the command out (never the host). */
#ifndef PORT_SHELL_H
#define PORT_SHELL_H

#include <stdio.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Same results as system(3): a wait status (WEXITSTATUS gives the exit code). */
int port_system(const char *cmd);
FILE *port_popen(const char *cmd, const char *type);
int port_pclose(FILE *fp);

#ifdef __cplusplus
}
#endif

#endif
