// What the headless runner writes on exit: pages as PNG images and the game
// state as JSON.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "ui/graph.h"

// False when the file cannot be written.
bool WritePagePng(const std::string& path, const Page& page);
nlohmann::json GameStateJson();
