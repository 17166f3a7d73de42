#include "turn/orders.h"
#include "turn/turn.h"

void RecruitOrder(PlayerId) { ClearMenuArea(); }
