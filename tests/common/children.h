#pragma once
// Finds a window's controls by their names, as a user finds them by their
// captions: the windows keep their controls to themselves.

#include <QObject>
#include <QString>
#include <QtGlobal>

// The control of that type and name inside `parent`; a missing one stops
// the run, since every check after it would only fail for the same reason.
template <typename W> W* Child(const QObject& parent, const QString& name) {
    W* found = parent.findChild<W*>(name);
    if (!found) qFatal("%s has no control %s", qPrintable(parent.objectName()), qPrintable(name));
    return found;
}

template <typename W> W* Child(const QObject* parent, const QString& name) {
    return Child<W>(*parent, name);
}
