#pragma once
// What a run of veltrixctl left for a test to compare: the parameter
// writes a clock received and the run's JSON document.

#include "support/bytes.h"
#include "support/faultyclock.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <QStringList>

// The payloads of the parameter writes a clock received, in hex, in order.
inline QStringList WritesOf(const TFaultyClock& clock) {
    QStringList writes;
    for (const auto& frame : clock.FramesOf(CmdEepWrite))
        writes << QString::fromLatin1(FrameBytes(frame.Bytes, 3, frame.Bytes[1]).toHex(' '));
    return writes;
}

inline QJsonObject Json(const QString& out) {
    return QJsonDocument::fromJson(out.toUtf8()).object();
}
