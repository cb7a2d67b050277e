#pragma once

#include <functional>

class QCoreApplication;

namespace joyra {

// Lets a service manager's stop, Ctrl+C in a terminal and closing the console window on Windows end the application
// through its normal way out: the first signal runs `windDown` on the loop's thread (the window lets the saves under
// way finish, then the event loop returns, the window and its pages close, connections are disconnected and the
// store's lock and local socket are removed); a second one quits the loop at once. Without `windDown` the first
// signal quits. Call once, with the application object that runs the loop.
void quitOnTerminationSignals(QCoreApplication& application, std::function<void()> windDown = {});

} // namespace joyra
