// What the browser build's main calls besides the game.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// Hands the page the code page 437 table and starts its clock.
void WebStart();
// Shows the text screen and the exit code on the page.
void WebFinished(int exitCode);
// A journal offered for resuming: its name, and why it cannot be resumed
// (empty when it can).
struct ResumeOffer {
    std::string journal;
    std::string refused;
};
// Offers the unfinished games, the most recent first; gives the one the
// player resumes, or -1 for a new game.
int WebOfferResume(const std::vector<ResumeOffer>& games);
