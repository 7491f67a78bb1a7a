#pragma once

#include "payroll/VelAPIConnection.h"
#include "payroll/VelData.h"

class TGuiWorker;

// A payroll connection whose calls run on the worker thread: the payroll data lives on the
// window's thread, and only its waits for the server move off it. Reading calls may be
// cancelled by the operator; the time clock import never.
IVelAPIConnectionPtr CreateWorkerVelConnection(IVelAPIConnectionPtr inner, TGuiWorker& worker);

// The payroll data's connection factory: logs in on the worker thread and hands out the above.
TVelConnectionFactory WorkerVelConnectionFactory(
    TGuiWorker& worker, TVelConnectionFactory inner = CreateVelAPIConnection);
