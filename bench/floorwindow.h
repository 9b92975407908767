#pragma once
// The "floor" of the start-up benchmark: one window with the main window's
// controls and nothing else, no logic, no other windows, no localisation.

#include <QWidget>

#include <memory>

std::unique_ptr<QWidget> MakeFloorWindow();
