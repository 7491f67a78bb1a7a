#pragma once

#include <QMetaObject>
#include <QObject>
#include <functional>

// Runs `method` after the current event has been handled. When `owner` is destroyed before
// that, the call is dropped.
inline void DeferredCall(QObject* owner, std::function<void()> method) {
    QMetaObject::invokeMethod(owner, std::move(method), Qt::QueuedConnection);
}
