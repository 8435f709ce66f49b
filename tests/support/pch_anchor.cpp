// The program that makes the test programs' shared precompiled header (the
// test framework and the standard headers most tests include): it is built
// once per build, with the flags of a test program, and every test program
// reuses it instead of parsing those headers again.
int main() { return 0; }
