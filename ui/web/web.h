// What the browser build's main calls besides the game.
#pragma once

#include <cstddef>
#include <string>

// Hands the page the code page 437 table and starts its clock.
void WebStart();
// Shows the text screen and the exit code on the page.
void WebFinished(int exitCode);
// Offers to resume the journal's game (none: empty), naming the journals
// that cannot be played (one a line); true when the player takes the game.
bool WebOfferResume(const std::string& journal, std::size_t keys, const std::string& passedOver);
