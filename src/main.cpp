/*
 * Hands the command line to VelkMain and returns its exit status.
 */
#include "shell/program.h"

int main(int argc, char** argv) { return velk::VelkMain(argc, argv); }
