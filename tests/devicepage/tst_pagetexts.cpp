// What the device page shows of the zone server's texts, and what it says when the manual cannot be opened.
#include "PageFixture.h"
#include "devicepage/ManualDialog.h"

using namespace joyra;
using namespace joyra::test;

// Works on a real page in a test shell. The fixture holds the shell, session, record and page,
// while this class adds a replacement for the browser that notes the addresses it is given and
// reports success or failure as the test wishes.
class TestPageTexts : public QObject
{
    Q_OBJECT
private slots:
    // Runs before each test and each data row, so the notice count and the page start fresh.
    void init() { _f.setUpShell(BrokerEndpoint{}); }
    void cleanup() { _f.tearDownShell(); }

    void directionControlsAreNotShown();
    void manualThatCannotBeOpenedSaysSo_data();
    void manualThatCannotBeOpenedSaysSo();

private:
    void open(const QStringList& fields, bool openable);

    PageFixture _f;
    // The addresses handed to the browser replacement since the last open().
    QList<QUrl> _tried;
};

// Call it after init(), as it needs the session and the shell. The test keeps a share of the
// record, so it can compare what the page shows with what it was given.
void TestPageTexts::open(const QStringList& fields, bool openable)
{
    _tried.clear();
    _f.record = std::make_shared<DeviceRecord>(fields);
    // "openable" is captured by value because the page calls this long after open() has returned.
    _f.page = new EditDeviceScreen(*_f.session, _f.record, [this, openable](const QUrl& url) {
        _tried << url;
        return openable;
    });
    // Kept so that a test can tell whether the page has finished: it has no value while the page
    // is open.
    _f.result = launch(_f.shell->push(_f.page));
    QTRY_VERIFY(_f.page->isVisible());
}

void TestPageTexts::directionControlsAreNotShown()
{
    QStringList fields = fullRecord(QStringLiteral("1"), QStringLiteral("AA:BB:CC:DD:EE:\u200f01"));
    fields[DeviceField::nickname] = QStringLiteral("\u202eevil");
    fields[DeviceField::infoText] = QStringLiteral("\u2067v2.1\u2069 / 3F");
    fields[DeviceField::ssid] = QStringLiteral("\u202dJoyra\u202c-5G");
    open(fields, true);
    QCOMPARE(_f.nicknameLabel()->text(), QStringLiteral("evil"));
    QCOMPARE(_f.child<QLabel>("macLabel")->text(), QStringLiteral("AA:BB:CC:DD:EE:01"));
    QCOMPARE(_f.child<QLabel>("infoLabel")->text(), QStringLiteral("v2.1 / 3F"));
    QCOMPARE(_f.child<InfoValue>("ssidValue")->text(), QStringLiteral("Joyra-5G"));
    // Only the screen is spared them: the record stays as received, and the page has nothing unsaved to tell.
    QCOMPARE(_f.record->nickname(), QStringLiteral("\u202eevil"));
    QVERIFY(!_f.child<QLabel>("unsavedMark")->isVisible());
}

void TestPageTexts::manualThatCannotBeOpenedSaysSo_data()
{
    QTest::addColumn<bool>("openable");
    QTest::newRow("browser opens") << true;
    QTest::newRow("no browser") << false;
}

void TestPageTexts::manualThatCannotBeOpenedSaysSo()
{
    QFETCH(bool, openable);
    open(fullRecord(QStringLiteral("1"), QStringLiteral("AA:BB:CC:DD:EE:01")), openable);
    // Notices are counted, so the checks below compare against this starting value.
    const int noticesBefore = _f.shell->noticesShown();
    _f.page->showManualDialog();
    ManualDialog* dialog = nullptr;
    QTRY_VERIFY((dialog = _f.page->findChild<ManualDialog*>()) && dialog->isVisible());
    QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("goButton")), Qt::LeftButton);
    QTRY_COMPARE(_tried, QList<QUrl>{ManualDialog::manualUrl()});
    // Waits, since the dialog may be deleted some time after the click.
    QTRY_VERIFY(!_f.page->findChild<ManualDialog*>());
    if (openable) {
        QCOMPARE(_f.shell->noticesShown(), noticesBefore);
        QCOMPARE(_f.noticeText(), QString());
    } else {
        QCOMPARE(_f.shell->noticesShown(), noticesBefore + 1);
        QCOMPARE(_f.noticeText(),
                 QStringLiteral("브라우저를 열 수 없습니다: ") + ManualDialog::manualUrl().toDisplayString());
    }
    // The page stays, whatever the browser did.
    QVERIFY(_f.page && _f.page->isVisible());
    QVERIFY(!_f.result->has_value());
}

QTEST_MAIN(TestPageTexts)
#include "tst_pagetexts.moc"
