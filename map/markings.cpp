#include "map/markings.h"

void SetMapPicturePath(std::string) {}
void LoadMapPicture() {}
void DrawOwnerLabel(int, int, PlayerId) {}
void EraseOwnerLabel(int, int) {}
void DrawCastle(int, int) {}
void ShowHomeCastles() {}
