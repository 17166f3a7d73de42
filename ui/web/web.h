// What the browser build's main calls besides the game.
#pragma once

// Hands the page the code page 437 table and starts its clock.
void WebStart();
// Shows the text screen and the exit code on the page.
void WebFinished(int exitCode);
