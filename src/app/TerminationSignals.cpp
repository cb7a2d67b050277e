#include "app/TerminationSignals.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <utility>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <QSocketNotifier>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace joyra {

namespace {

std::function<void()> s_windDown;
int s_signalsSeen = 0;

// On the loop's thread, for each signal.
void onSignalSeen()
{
    if (++s_signalsSeen == 1 && s_windDown)
        s_windDown();
    else
        QCoreApplication::quit();
}

#ifdef Q_OS_WIN

BOOL WINAPI onConsoleEvent(DWORD event)
{
    switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
        // Runs on a thread of its own: the quit is queued to the loop's thread.
        QMetaObject::invokeMethod(QCoreApplication::instance(), &onSignalSeen, Qt::QueuedConnection);
        // Windows ends the process once this returns from a close; the loop has that long to wind down.
        if (event == CTRL_CLOSE_EVENT)
            Sleep(3000);
        return TRUE;
    default:
        return FALSE;
    }
}

#else

// The signal handler may only write to a descriptor; the event loop reads the other end.
int s_wakeUp[2] = {-1, -1};

extern "C" void onTerminationSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(s_wakeUp[0], &byte, 1);
}

#endif

} // namespace

void quitOnTerminationSignals(QCoreApplication& application, std::function<void()> windDown)
{
    s_windDown = std::move(windDown);
#ifdef Q_OS_WIN
    Q_UNUSED(application);
    SetConsoleCtrlHandler(&onConsoleEvent, TRUE);
#else
    if (s_wakeUp[0] >= 0 || ::socketpair(AF_UNIX, SOCK_STREAM, 0, s_wakeUp) != 0)
        return;
    auto* notifier = new QSocketNotifier(s_wakeUp[1], QSocketNotifier::Read, &application);
    QObject::connect(notifier, &QSocketNotifier::activated, &application, [] {
        char byte = 0;
        [[maybe_unused]] const ssize_t read = ::read(s_wakeUp[1], &byte, 1);
        onSignalSeen();
    });
    struct sigaction action
    {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
#endif
}

} // namespace joyra
