#pragma once

// The device page in a window stand-in: the list is a plain widget at the bottom of the stack, the page is pushed on
// top of it as the list pushes it, and its result lands in a slot the test can wait on.
#include "protocol/DeviceRecord.h"
#include "devicepage/EditDeviceScreen.h"
#include "devicepage/NicknameDialog.h"
#include "support/Launch.h"
#include "support/TestShell.h"
#include "ui/AccentRadio.h"
#include "ui/AccentSlider.h"
#include "ui/InfoValue.h"
#include "ui/NavigationStack.h"
#include "ui/SectionCard.h"
#include "ui/Theme.h"
#include "ui/TransientNotice.h"
#include "zone/ZoneSession.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QtTest>

#include <memory>
#include <optional>

namespace joyra::test {

// A record of 16 fields: group, type, MAC, info, variant, SSID, password, rotation, volume, online, -, -, nickname,
// note, memo, version.
inline QStringList fullRecord(const QString& type, const QString& mac, const QString& rotation = QStringLiteral("1"),
                              const QString& volume = QStringLiteral("35"), const QString& nickname = QString(),
                              const QString& variant = QStringLiteral("1"))
{
    return {QStringLiteral("그룹 A"),
            type,
            mac,
            QStringLiteral("v2.1 / 3F"),
            variant,
            QStringLiteral("JoyraZone-5G"),
            QStringLiteral("s3cret!pw"),
            rotation,
            volume,
            QStringLiteral("1"),
            QString(),
            QString(),
            nickname,
            QString(),
            QString(),
            QStringLiteral("2.0")};
}

class PageFixture
{
public:
    void setUpShell(const BrokerEndpoint& broker)
    {
        theme::applyTheme();
        session = std::make_unique<ZoneSession>(broker);
        session->setZoneSerial(QStringLiteral("JOYRA-DEMO-0001"));
        session->setAppUuid16(QStringLiteral("1234567890123456"));
        list = new QWidget;
        list->setObjectName(QStringLiteral("listStandIn"));
        shell = std::make_unique<TestShell>(list);
        shell->show();
        QVERIFY(QTest::qWaitForWindowExposed(shell.get()));
        opened.clear();
    }
    void tearDownShell()
    {
        shell.reset();
        session.reset();
        page.clear();
        result.reset();
        // A page still open ended its wait when the shell went; the waiting coroutine resumes on a posted call, which
        // must run before the next test (or the end of the run) so that its frame is freed.
        QCoreApplication::sendPostedEvents();
    }

    void open(const QStringList& fields)
    {
        record = std::make_shared<DeviceRecord>(fields);
        page = new EditDeviceScreen(*session, record, [this](const QUrl& url) {
            opened << url;
            return true;
        });
        result = launch(shell->push(page));
        QTRY_VERIFY(page->isVisible());
    }

    template <typename T> T* child(const char* name) const
    {
        return page ? page->findChild<T*>(QString::fromLatin1(name)) : nullptr;
    }
    QPushButton* saveButton() const { return child<QPushButton>("saveButton"); }
    QLabel* nicknameLabel() const { return child<QLabel>("nicknameLabel"); }
    AccentSlider* slider() const { return child<AccentSlider>("volumeSlider"); }
    QLabel* percent() const { return child<QLabel>("volumePercent"); }
    AccentRadio* radio(int value) const
    {
        return page ? page->findChild<AccentRadio*>(QStringLiteral("rotationRadio%1").arg(value)) : nullptr;
    }
    NicknameDialog* nicknameDialog() const { return page ? page->findChild<NicknameDialog*>() : nullptr; }
    NavigationStack* stack() const { return shell->findChild<NavigationStack*>(); }
    QString noticeText() const { return shell->notice()->isVisible() ? shell->notice()->text() : QString(); }

    // Opens the nickname dialog with F2, puts the text in the field as an input method would, and applies it.
    void applyNickname(const QString& text)
    {
        activate();
        QTest::keyClick(page, Qt::Key_F2);
        QTRY_VERIFY(nicknameDialog() && nicknameDialog()->isVisible());
        NicknameDialog* dialog = nicknameDialog();
        dialog->field()->selectAll();
        dialog->field()->del();
        dialog->field()->insert(text);
        QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("applyButton")), Qt::LeftButton);
        // The page takes the result on the next turn of the event loop and then lets the dialog go.
        QTRY_VERIFY(!nicknameDialog());
        activate();
    }

    // The offscreen platform has no window manager to give the window back its activation once a dialog closes;
    // the page's shortcuts need an active window, as on a desktop.
    void activate()
    {
        shell->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(shell.get()));
    }

    std::unique_ptr<ZoneSession> session;
    QWidget* list = nullptr;
    std::unique_ptr<TestShell> shell;
    std::shared_ptr<DeviceRecord> record;
    QPointer<EditDeviceScreen> page;
    std::shared_ptr<std::optional<QVariant>> result;
    QList<QUrl> opened;
};

} // namespace joyra::test
