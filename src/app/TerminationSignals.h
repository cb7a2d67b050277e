#pragma once

class QCoreApplication;

namespace joyra {

// Lets a service manager's stop, Ctrl+C in a terminal and closing the console window on Windows end the application
// through its normal way out: the event loop returns, the window and its pages close, connections are disconnected
// and the store's lock and local socket are removed. Call once, with the application object that runs the loop.
void quitOnTerminationSignals(QCoreApplication& application);

} // namespace joyra
