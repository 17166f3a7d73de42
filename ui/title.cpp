#include "ui/title.h"

void TitleScreen() {}
