#pragma once

#include <functional>

// True on the application's main thread, where every widget lives.
bool OnGuiThread();
// Runs fn on the main thread and waits for it, passing on its exception; in place when already
// there. The main thread must be in an event loop meanwhile (TGuiWorker::Run keeps one going).
void RunOnGuiThread(const std::function<void()>& fn);
