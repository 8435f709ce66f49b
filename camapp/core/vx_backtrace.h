/* Fatal-signal diagnostics: a banner and the failing thread's call stack,
 * then the signal's default action. Ready to be installed as a signal handler. */
#ifndef VX_BACKTRACE_H
#define VX_BACKTRACE_H

#ifdef __cplusplus
extern "C" {
#endif

/* Prints the current call stack, at most 16 frames. */
void dump(void);
void exception_handler(int sig);

#ifdef __cplusplus
}
#endif

#endif /* VX_BACKTRACE_H */
