/*
 * Hands the command line to RunLauncher and returns its exit code.
 */
#include "launcher.h"

int main(int argc, char** argv) { return sorvane::RunLauncher(argc, argv); }
