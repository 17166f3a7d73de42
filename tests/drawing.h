// Pages drawn apart from the game, to hold the game's pages against.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "ui/graph.h"

// What the drawing gives on a blank page with the drawing state of a freshly
// opened screen; the game's surface is left as it was.
Page Drawn(const std::function<void()>& draw);

// Empty when the two pages agree in the rectangle (corners included);
// otherwise how many pixels differ and where the first one is.
std::string PageDiff(const Page& actual, const Page& expected, int x1 = 0, int y1 = 0, int x2 = ScreenWidth - 1,
                     int y2 = ScreenHeight - 1);

inline int Lit(const Page& page, int x, int y) { return page[static_cast<std::size_t>(y * ScreenWidth + x)]; }

int CountLitIn(const Page& page, int x1, int y1, int x2, int y2);

// A map picture with nothing on it, written into the folder; gives its path.
std::string BlankMapPicture(const std::filesystem::path& folder);

// Text at a point in a face and size, as the game draws it.
void TextAt(int face, int size, int x, int y, const std::string& text);

// The battle list as drawn on an erased menu area: the land's number and a
// line for each side with its strength.
Page ListPicture(int land, const std::vector<std::pair<std::string, int>>& sides);
