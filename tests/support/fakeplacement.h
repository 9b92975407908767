#pragma once
// A window for the placement keys that is only a rectangle and a state.

#include "settings/windowplacement.h"

class TFakeWindow : public TPlacementTarget {
public:
    QRect Geometry;
    Qt::WindowStates WindowStates;
    QRect NormalGeometry() const override { return Geometry; }
    Qt::WindowStates States() const override { return WindowStates; }
    void MoveTo(QPoint topLeft) override { Geometry.moveTopLeft(topLeft); }
    void SetStates(Qt::WindowStates states) override { WindowStates = states; }
};
