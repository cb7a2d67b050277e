#include "JoyraConfig.h"
#include "app/MainWindow.h"
#include "app/RootPage.h"
#include "app/SingleInstance.h"
#include "app/TerminationSignals.h"
#include "core/Console.h"
#include "core/SettingsStore.h"
#include "ui/Icons.h"
#include "ui/Theme.h"
#include "app/CommandLine.h"
#include "app/Language.h"
#include "app/ListExport.h"
#include "zone/KeychainCredentials.h"
#include "zone/StoredConnectionSettings.h"
#include "zone/ChangeHistory.h"
#include "zone/ZoneSession.h"

#include <QApplication>
#include <QCoreApplication>
#include <QLocale>
#include <QTimer>
#include <QTranslator>

#include <cstdio>

namespace {

void printTo(FILE* stream, const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stream);
    if (!text.endsWith(QLatin1Char('\n')))
        std::fputc('\n', stream);
    std::fflush(stream);
}

void nameApplication()
{
    QCoreApplication::setApplicationName(QStringLiteral("joyra-manager"));
    QCoreApplication::setApplicationVersion(joyra::config::appVersion());
}

QString storeName(const QString& file)
{
    return file.isEmpty() ? QStringLiteral("the platform's settings store") : file;
}

// Another copy holds the store: it is asked to bring its window to the front, and this one ends. Runs on an event
// loop without a window system, so it works wherever the first copy does.
int handOver(joyra::SingleInstance& instance, const QString& storeFile)
{
    std::optional<QString> answer;
    const auto ask = [&]() -> QCoro::Task<> {
        answer = co_await instance.askRunningCopy(std::chrono::seconds(10));
        QCoreApplication::quit();
    };
    QTimer::singleShot(0, [&] { ask(); });
    QCoreApplication::exec();
    if (!answer) {
        printTo(stderr, QStringLiteral("joyra-manager: another copy holds %1 (lock file %2) but did not answer; "
                                       "nothing was started.")
                            .arg(storeName(storeFile), instance.lockPath()));
        return 1;
    }
    const QString id = answer->trimmed();
    printTo(stderr, QStringLiteral("joyra-manager: already running on %1%2; its window was brought to the front.")
                        .arg(storeName(storeFile), id.isEmpty() ? QString() : QStringLiteral(" (UUID %1)").arg(id)));
    return 0;
}

// Gives the session the stored password, once the credential store has answered. Owns what it uses: the root page
// that awaits it may be gone before it ends.
QCoro::Task<> fetchStoredPassword(joyra::ZoneSession* session,
                                  std::shared_ptr<joyra::StoredConnectionSettings> settings,
                                  joyra::BrokerEndpoint endpoint)
{
    const joyra::CredentialRead read = co_await settings->readPassword(endpoint);
    if (!read.problem.isEmpty()) {
        joyra::consoleLine(QStringLiteral("the password of %1 could not be read: %2; going on without it")
                               .arg(joyra::StoredConnectionSettings::account(endpoint), read.problem));
        co_return;
    }
    if (!read.password)
        co_return;
    joyra::BrokerEndpoint withPassword = session->broker();
    withPassword.password = *read.password;
    session->setBroker(withPassword);
}

// --export: the stored zone's list into a file, on the event loop of the application without a window.
int runExport(const joyra::CommandLine& commandLine, const std::shared_ptr<joyra::QSettingsStore>& store)
{
    QString languageFailure;
    const std::unique_ptr<QTranslator> translator = joyra::applyLanguage(
        commandLine.language.value_or(joyra::languageForLocale(QLocale::system())), &languageFailure);
    if (!languageFailure.isEmpty())
        printTo(stderr, QStringLiteral("joyra-manager: %1; the export stays Korean.").arg(languageFailure));
    auto connectionSettings =
        std::make_shared<joyra::StoredConnectionSettings>(store, std::make_shared<joyra::KeychainCredentials>());
    joyra::BrokerEndpoint stored = joyra::BrokerEndpoint::defaultEndpoint();
    try {
        stored = connectionSettings->readSettings();
    } catch (const joyra::SettingsStoreError& error) {
        printTo(stderr, QStringLiteral("joyra-manager: the settings store cannot be used: %1").arg(error.reason()));
        return joyra::ListExportResult::NotSignedIn;
    }
    const joyra::BrokerEndpoint broker = commandLine.connection.applyTo(stored);
    if (const QString refusal = commandLine.connection.refusal(broker); !refusal.isEmpty()) {
        printTo(stderr, QStringLiteral("joyra-manager: %1").arg(refusal));
        return 2;
    }
    joyra::ZoneSession session(broker);
    joyra::ListExportResult result;
    const auto run = [&]() -> QCoro::Task<> {
        if (commandLine.connection.keepsStoredPassword(stored))
            co_await fetchStoredPassword(&session, connectionSettings, broker);
        result = co_await joyra::exportZoneList(session, *store, commandLine.exportFile);
        QCoreApplication::quit();
    };
    QTimer::singleShot(0, [&] { run(); });
    QCoreApplication::exec();
    printTo(result.code == joyra::ListExportResult::Written ? stdout : stderr,
            QStringLiteral("joyra-manager: %1").arg(result.message));
    return result.code;
}

} // namespace

int main(int argc, char* argv[])
{
    joyra::CommandLine commandLine;
    std::shared_ptr<joyra::QSettingsStore> store;
    joyra::SingleInstance* instance = nullptr;
    {
        // The options, and whether another copy runs, are settled before the window system is asked for anything:
        // --help, --version and a mistyped option work on a machine without a display.
        QCoreApplication early(argc, argv);
        nameApplication();
        commandLine = joyra::CommandLine::parse(QCoreApplication::arguments());
        switch (commandLine.action) {
        case joyra::CommandLine::Action::ShowHelp:
        case joyra::CommandLine::Action::ShowVersion:
            printTo(stdout, commandLine.message);
            return 0;
        case joyra::CommandLine::Action::Fail:
            printTo(stderr, commandLine.message);
            return 2;
        case joyra::CommandLine::Action::Run:
            break;
        }

        store = commandLine.settingsFile.isEmpty() ? std::make_shared<joyra::QSettingsStore>()
                                                   : std::make_shared<joyra::QSettingsStore>(commandLine.settingsFile);
        // An inventory only reads the store, so it runs beside a window on the same store.
        if (!commandLine.exportFile.isEmpty())
            return runExport(commandLine, store);
        // Lives for the whole run: it holds the store's lock.
        instance = new joyra::SingleInstance(store->identities());
        switch (instance->claim()) {
        case joyra::SingleInstance::Claim::Taken: {
            const int code = handOver(*instance, store->filePath());
            delete instance;
            return code;
        }
        case joyra::SingleInstance::Claim::Unavailable:
            printTo(stderr, QStringLiteral("joyra-manager: cannot make sure this is the only copy on %1 (%2); "
                                           "starting anyway.")
                                .arg(storeName(store->filePath()), instance->failure()));
            break;
        case joyra::SingleInstance::Claim::First:
            break;
        }
    }

    QApplication app(argc, argv);
    nameApplication();
    // Before any widget: a widget's texts are translated when it is made.
    QString languageFailure;
    const std::unique_ptr<QTranslator> translator = joyra::applyLanguage(
        commandLine.language.value_or(joyra::languageForLocale(QLocale::system())), &languageFailure);
    if (!languageFailure.isEmpty())
        printTo(stderr, QStringLiteral("joyra-manager: %1; the interface stays Korean.").arg(languageFailure));
    // Until the window is there, a signal just ends the run; from then on the window lets its saves finish first.
    joyra::MainWindow* mainWindow = nullptr;
    joyra::quitOnTerminationSignals(app, [&mainWindow] {
        if (mainWindow)
            mainWindow->closeForTermination();
        else
            QCoreApplication::quit();
    });
    const std::unique_ptr<joyra::SingleInstance> owned(instance);
    if (instance->isHeld() && !instance->listen())
        printTo(stderr,
                QStringLiteral("joyra-manager: later starts cannot reach this copy (%1).").arg(instance->failure()));

    const QString logFile = commandLine.logFile.isEmpty() ? joyra::defaultConsoleLogPath() : commandLine.logFile;
    if (const QString failure = joyra::openConsoleLog(logFile); !failure.isEmpty())
        printTo(stderr, QStringLiteral("joyra-manager: the log file %1 cannot be opened (%2); the console lines go to "
                                       "standard output only.")
                            .arg(logFile, failure));

    // A desktop window has no screen orientation to ask for; the title is the first thing the platform is told.
    QApplication::setApplicationDisplayName(joyra::applicationTitle());
    QApplication::setWindowIcon(joyra::applicationIcon());
    // Lets the desktop match the window to the installed desktop entry, and so to its icon and name.
    QGuiApplication::setDesktopFileName(QStringLiteral("joyra-manager"));
    joyra::theme::applyTheme();

    auto connectionSettings =
        std::make_shared<joyra::StoredConnectionSettings>(store, std::make_shared<joyra::KeychainCredentials>());
    joyra::BrokerEndpoint stored = joyra::BrokerEndpoint::defaultEndpoint();
    try {
        stored = connectionSettings->readSettings();
    } catch (const joyra::SettingsStoreError&) {
        // The root page says so on its error screen; the command line and the defaults still hold.
    }
    const joyra::BrokerEndpoint broker = commandLine.connection.applyTo(stored);
    if (const QString refusal = commandLine.connection.refusal(broker); !refusal.isEmpty()) {
        printTo(stderr, QStringLiteral("joyra-manager: %1").arg(refusal));
        return 2;
    }

    auto* session = new joyra::ZoneSession(broker);
    session->setConnectionSettings(connectionSettings);
    // One history per settings store; a file that cannot be used is reported on its page and stops nothing.
    session->setHistory(std::make_shared<joyra::ChangeHistory>(joyra::ChangeHistory::defaultPath(store->identities())));
    auto deps = joyra::RootPageDeps::standard(*session, store, commandLine.probeTargets);
    if (commandLine.connection.keepsStoredPassword(stored)) {
        deps.prepareConnection = [session, connectionSettings, broker] {
            return fetchStoredPassword(session, connectionSettings, broker);
        };
    }
    joyra::MainWindow window(session, std::move(deps));
    mainWindow = &window;
    instance->setRaiseHandler([&window] {
        window.showNormal();
        window.raise();
        window.activateWindow();
        return window.session().appUuidDisplay();
    });
    window.show();
    return QApplication::exec();
}
