#pragma once
// A message line too wide for its box, folded into lines that fit. The
// message box keeps a text's own line breaks; only a line wider than the box
// may hold (a long path, say) is folded, so the box never grows past the
// screen.

#include <QString>
#include <QStringList>
#include <QStringView>
#include <functional>

// The width of a piece of text, in the unit of `maxWidth`.
using TTextWidth = std::function<int(QStringView)>;

// `line` (without line breaks) as lines of at most `maxWidth`. A fold goes at
// the last blank that fits (the blank is dropped) or after the last '/' that
// fits, whichever is later, so a path breaks between its folders; failing
// both, after the last character that fits. Every line holds at least one character, so a
// `maxWidth` narrower than one character still ends.
QStringList FoldLine(const QString& line, int maxWidth, const TTextWidth& widthOf);

// Every line of `text` (LF separated) folded as FoldLine does, joined by LF.
QString FoldLines(const QString& text, int maxWidth, const TTextWidth& widthOf);
