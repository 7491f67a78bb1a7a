/*
 * Lets code on any thread run a function on the application's main thread and wait for its result.
 */
#include "gui/app/GuiThread.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>
#include <exception>

bool OnGuiThread() {
    QCoreApplication* app = QCoreApplication::instance();
    // With no application object there is no event loop to post to, so every thread counts as the
    // main one.
    return !app || QThread::currentThread() == app->thread();
}

void RunOnGuiThread(const std::function<void()>& fn) {
    if (OnGuiThread()) {
        fn();
        return;
    }
    // An exception cannot cross the queued call, so it is caught there and rethrown here; the
    // blocking connection keeps fn and error alive until the call ends.
    std::exception_ptr error;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [&] {
            try {
                fn();
            } catch (...) {
                error = std::current_exception();
            }
        },
        Qt::BlockingQueuedConnection);
    if (error) std::rethrow_exception(error);
}
