// The map picture and what is drawn on the map: owner labels and castles.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "core/state.h"

inline constexpr std::size_t MapPictureSize = 31326;
inline constexpr const char* MapPictureName = "VORNADEL.I";

// Where the map picture is looked for, in order. Empty: the current
// directory, beside the executable, share/vornadeli/ of the tree the
// executable is in, then the installed data directory. Tests
// and the headless runner may name one file instead.
void SetMapPicturePath(std::string path);

void LoadMapPicture();
void DrawOwnerLabel(int x, int y, PlayerId p);
void EraseOwnerLabel(int x, int y);
void DrawCastle(int x, int y);
void ShowHomeCastles();
