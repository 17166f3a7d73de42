// The computer player's typist: its decisions as the keys a person would
// type for them, at the game's own menus and number entries.
#pragma once

#include <string>
#include <vector>

#include "computer/strategy.h"

namespace computer {

// A land number as every land prompt reads it: one digit and Enter, or two
// digits and a third key, which is read and ignored (Enter here).
std::string LandKeys(LandId land);
// A name and Enter.
std::string NameKeys(const std::string& name);
// The espionage menu, a report from each land, and back to the order menu;
// nothing when there is nothing to read.
std::string ReportKeys(const std::vector<LandId>& lands);
// The rest of a turn, from the order menu to its end.
std::string TurnKeys(const TurnPlan& plan, LandId castle);
// The key for a screen that waits for any key.
inline constexpr char AnyKey = ' ';
// Keys that lead back out of any menu or prompt of a turn and end it, should
// the turn ever not have gone as typed.
std::string WayOut();

}  // namespace computer
