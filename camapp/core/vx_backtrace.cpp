// Call-stack dump for fatal signals.
#include "vx_backtrace.h"

#include <execinfo.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>

#define BACKTRACE_DEPTH 16

void dump(void) {
    void *buffer[BACKTRACE_DEPTH];
    int nptrs = backtrace(buffer, BACKTRACE_DEPTH);
    printf("backtrace() returned %d addresses\n", nptrs);

    char **strings = backtrace_symbols(buffer, nptrs);
    if (strings == NULL) {
        perror("backtrace_symbols");
        exit(1);
    }
    for (int i = 0; i < nptrs; i++) {
        printf("  [%02d] %s\n", i, strings[i]);
    }
    free(strings);
}

void exception_handler(int sig) {
    printf("\n\n\n\n=========>>>Vo_RirazIdariz exception catch %d <<<=========\n", sig);
    printf("Dump stack start...\n");
    dump();
    printf("Dump stack end...\n");
    printf("\n=========>>>Vo_RirazIdariz exception catch <<<=========\n\n\n");
    // The process is about to die by the signal; unflushed output would be lost.
    fflush(stdout);
    signal(sig, SIG_DFL);
    raise(sig);
}
