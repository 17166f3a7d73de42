// The main program: start-up, the round loop, the end of the game.
#pragma once

// Runs the whole program, from opening the printer to the farewell text or an
// early stop, and gives the exit code.
int RunProgram();

void AllTurns();
void TheEnd();
