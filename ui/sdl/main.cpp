#include "core/program.h"

// The game takes no arguments.
int main() { return RunProgram(); }
