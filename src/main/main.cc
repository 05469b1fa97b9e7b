// The program's entry point: everything is in the library's run frame.
#include "main/run.h"

int main(int argc, char** argv) { return RunProgram(argc, argv); }
