#pragma once

#include <QDialog>
#include <functional>

// Every modal window of the export and scheduler frames is shown through RunModal, so that a
// test can answer it in place (inspect the window, fill it, accept or reject it) instead of
// entering a nested event loop. The default runner is QDialog::exec.
using TModalRunner = std::function<int(QDialog& dialog)>;

int RunModal(QDialog& dialog);
// Replaces the runner; an empty function restores QDialog::exec. Returns the previous one.
TModalRunner SetModalRunner(TModalRunner runner);
