#include "turn/orders.h"
#include "turn/turn.h"

bool AttackOrder(PlayerId)
{
    ClearMenuArea();
    return false;
}
