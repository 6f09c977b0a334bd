// Entry point of the stand-alone qelim program.

#include "qbf/qelim.h"

int main(int argc, char **argv) { return qelim_command_line(argc, argv); }
