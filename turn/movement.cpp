#include "turn/orders.h"
#include "turn/turn.h"

bool MovementOrder(PlayerId)
{
    ClearMenuArea();
    return false;
}
