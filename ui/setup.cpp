#include "ui/setup.h"

void PlayerSetup() {}
