#include "link/hiddevice.h"

#include <QMetaObject>

THidController::THidController(QObject* parent) : QObject(parent) {
    QueueDeviceChange();
}

THidController::~THidController() = default;

void THidController::SetOnDeviceChange(ChangeHandler handler) {
    OnDeviceChange = std::move(handler);
    if (OnDeviceChange && AnyDeviceAttached()) OnDeviceChange();
}

void THidController::QueueDeviceChange() {
    if (NoticePending) return;
    NoticePending = true;
    QMetaObject::invokeMethod(this, &THidController::DeliverDeviceChange, Qt::QueuedConnection);
}

void THidController::DeliverDeviceChange() {
    NoticePending = false;
    if (OnDeviceChange) OnDeviceChange();
}
