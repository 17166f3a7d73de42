// Setting up the players: their number, names and home lands.
#pragma once

void PlayerSetup();
