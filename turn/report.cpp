#include "turn/report.h"

#include "turn/orders.h"
#include "turn/turn.h"

void InformationMenu(PlayerId) { ClearMenuArea(); }
void PrintLandLines(LandId) {}
void PrinterFeed() {}
std::string SpyPostCode(LandId) { return {}; }
