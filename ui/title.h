// The title screen with its running clock.
#pragma once

void TitleScreen();
