#pragma once

#include "app/Language.h"
#include "core/ConnectionOptions.h"

#include <QHostAddress>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace joyra {

struct CommandLine
{
    enum class Action
    {
        Run,
        ShowHelp,
        ShowVersion,
        Fail,
    };

    Action action = Action::Run;
    // The help or version text to print, or what was wrong.
    QString message;
    // The connection options given, laid over the stored connection settings for this run.
    ConnectionOverrides connection;
    QString settingsFile;
    // Addresses the connectivity probe dials instead of the compiled-in ones; empty keeps those.
    QList<QHostAddress> probeTargets;
    // Where the console lines are also written; empty keeps the default place.
    QString logFile;
    // The interface's language as --lang chose it; nothing leaves the choice to the system's locale.
    std::optional<Language> language;
    // Writes the stored zone's device list into this CSV file and ends, without a window; empty runs the window.
    QString exportFile;

    // arguments[0] is the program name. Needs no window system: the options the toolkit takes for itself (such as
    // -platform) are let through unread, so the raw arguments can be parsed before the toolkit is started.
    static CommandLine parse(const QStringList& arguments);
};

} // namespace joyra
