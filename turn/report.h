// Private reports on the printer: the land report and the spy report.
#pragma once

#include <string>

#include "core/state.h"

// The three lines about one land: its gold, its soldier yield, its garrison.
void PrintLandLines(LandId land);
// Ten empty lines after a report.
void PrinterFeed();
// A land's number as the two characters of a spy post: 05, 12, 43.
std::string SpyPostCode(LandId land);

// The espionage menu: buy, post, hear and call home spies. Back to the
// information menu at "5. Tillbaka".
void EspionageMenu(PlayerId current);
