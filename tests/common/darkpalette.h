#pragma once
// A dark desktop for the tests of what stays readable on one.

#include <QColor>
#include <QPalette>

#include <utility>

// Qt's usual dark scheme, as a dark desktop theme hands it to programs.
inline QPalette DarkPalette() {
    QPalette p;
    const QColor window(0x35, 0x35, 0x35);
    const QColor base(0x2A, 0x2A, 0x2A);
    const QColor light(0xF0, 0xF0, 0xF0);
    for (const auto& [role, color] :
         {std::pair{QPalette::Window, window}, std::pair{QPalette::WindowText, light},
          std::pair{QPalette::Base, base}, std::pair{QPalette::AlternateBase, window},
          std::pair{QPalette::Text, light}, std::pair{QPalette::Button, window},
          std::pair{QPalette::ButtonText, light}, std::pair{QPalette::BrightText, light},
          std::pair{QPalette::Link, QColor(0x2A, 0x82, 0xDA)},
          std::pair{QPalette::Highlight, QColor(0x2A, 0x82, 0xDA)},
          std::pair{QPalette::HighlightedText, light}, std::pair{QPalette::ToolTipBase, base},
          std::pair{QPalette::ToolTipText, light},
          std::pair{QPalette::Light, QColor(0x50, 0x50, 0x50)},
          std::pair{QPalette::Midlight, QColor(0x45, 0x45, 0x45)},
          std::pair{QPalette::Dark, QColor(0x20, 0x20, 0x20)},
          std::pair{QPalette::Mid, QColor(0x2A, 0x2A, 0x2A)},
          std::pair{QPalette::Shadow, QColor(0x10, 0x10, 0x10)}})
        p.setColor(role, color);
    return p;
}
