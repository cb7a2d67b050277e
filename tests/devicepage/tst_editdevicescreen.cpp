// The device page and its save against a scripted broker: the readings of a record, the
// cards, the header, the Wi-Fi card with the masked password and the manual link, the keyboard, the nickname dialog
// as the page uses it, and every way a save ends.
#include "PageFixture.h"

#include "JoyraConfig.h"
#include "core/Console.h"
#include "devicepage/ManualDialog.h"
#include "support/FakeBroker.h"
#include "support/OpenSockets.h"
#include "ui/ElidingLabel.h"
#include "ui/Graphemes.h"
#include "ui/Spinner.h"

#include <QAccessible>
#include <QApplication>
#include <QMessageBox>
#include <QRegularExpression>
#include <QScrollArea>
#include <QTcpServer>

using namespace joyra;
using joyra::test::FakeBroker;
using joyra::test::fullRecord;
using joyra::test::MqttPacket;

namespace {

quint16 closedPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

QStringList publishedPayloads(const FakeBroker& broker)
{
    QStringList out;
    for (const MqttPacket& p : broker.packets(MqttPacket::Publish))
        out << QString::fromLatin1(p.topic()) + QLatin1Char(' ') + QString::fromLatin1(p.payload());
    return out;
}

// Every text a widget shows to assistive technology or as a tip.
QStringList exposedTexts(QWidget* root)
{
    QStringList out;
    QList<QWidget*> widgets = root->findChildren<QWidget*>();
    widgets << root;
    for (QWidget* w : widgets) {
        out << w->accessibleName() << w->accessibleDescription() << w->toolTip() << w->windowTitle() << w->statusTip()
            << w->whatsThis();
        if (QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w)) {
            for (QAccessible::Text t :
                 {QAccessible::Name, QAccessible::Description, QAccessible::Value, QAccessible::Help})
                out << a->text(t);
        }
    }
    return out;
}

const QString bulletChar = QString(QChar(0x2022));

// The page's result after a successful save: what was sent.
std::optional<SavedSettings> savedSettings(const std::shared_ptr<std::optional<QVariant>>& result)
{
    if (!result || !result->has_value() || result->value().metaType() != QMetaType::fromType<SavedSettings>())
        return std::nullopt;
    return result->value().value<SavedSettings>();
}

// Counts the paint events a widget gets from the moment it is made.
class PaintCount : public QObject
{
public:
    explicit PaintCount(QWidget* widget) { widget->installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++count;
        return false;
    }
};

} // namespace

class TestEditDeviceScreen : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        _broker = std::make_unique<FakeBroker>();
        QVERIFY(_broker->listen());
        _f.setUpShell(_broker->endpoint());
        _console.clear();
        setConsoleTap([this](const QString& line) { _console << line; });
    }
    void cleanup()
    {
        setConsoleTap({});
        _f.tearDownShell();
        _broker.reset();
    }

    // The first frame after Enter is the page as it stays: no scroll bar, nor a column the width of a scrolled
    // page, that goes away once the page has been painted.
    void firstFrameIsTheSettledPage()
    {
        _f.open(fullRecord("1", "AA:01", "2", "35", "매트"));
        // What the event loop does before it paints the window: the layouts the page asked for.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        const QImage first = _f.shell->grab().toImage();
        // Whatever the page still had to settle comes before the window's first paint of it.
        PaintCount painted(_f.child<QWidget>("settingsColumn"));
        _f.page->update();
        QTRY_VERIFY(painted.count > 0);
        const QImage settled = _f.shell->grab().toImage();
        QCOMPARE(first, settled);
        auto* area = _f.page->findChild<QScrollArea*>();
        QVERIFY(area);
        QCOMPARE(area->widget()->width(), area->viewport()->width());
    }

    // ---- Readings ---------------------------------------------------------------

    void readings_data()
    {
        QTest::addColumn<QStringList>("fields");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("mac");
        QTest::addColumn<QString>("info");
        QTest::addColumn<QString>("ssid");
        QTest::addColumn<bool>("rotationCard");
        QTest::addColumn<int>("checkedRadio"); // -1: none
        QTest::addColumn<int>("rotation");
        QTest::addColumn<QString>("percent");
        QTest::addColumn<int>("thumb");
        QTest::addColumn<bool>("orange");

        const auto tindo = [](const QString& rotation) { return fullRecord("3", "AA:03", rotation); };
        const auto volume = [](const QString& v) { return fullRecord("1", "AA:01", "1", v); };
        QTest::newRow("4-field Vexa") << QStringList{"G", "1", "AA:01", "rack 3"} << "홉매트 (바닥)"
                                      << "AA:01"
                                      << "rack 3"
                                      << "" << true << 0 << 0 << "0%" << 0 << true;
        QTest::newRow("Vexa wall pad") << fullRecord("1", "AA:01", "3", "35", "", "2") << "홉매트 (벽)"
                                       << "AA:01"
                                       << "v2.1 / 3F"
                                       << "JoyraZone-5G" << true << 3 << 3 << "35%" << 7 << true;
        QTest::newRow("Tindo rotation 2") << tindo("2") << "홉매트"
                                          << "AA:03"
                                          << "v2.1 / 3F"
                                          << "JoyraZone-5G" << true << 2 << 2 << "35%" << 7 << true;
        QTest::newRow("Tindo rotation letters") << tindo("up") << "홉매트"
                                                << "AA:03"
                                                << "v2.1 / 3F"
                                                << "JoyraZone-5G" << true << 0 << 0 << "35%" << 7 << true;
        QTest::newRow("Tindo rotation 7") << tindo("7") << "홉매트"
                                          << "AA:03"
                                          << "v2.1 / 3F"
                                          << "JoyraZone-5G" << true << -1 << 7 << "35%" << 7 << true;
        QTest::newRow("Tindo rotation -1") << tindo(" -1 ") << "홉매트"
                                           << "AA:03"
                                           << "v2.1 / 3F"
                                           << "JoyraZone-5G" << true << -1 << -1 << "35%" << 7 << true;
        QTest::newRow("Tindo rotation huge") << tindo("99999999999") << "홉매트"
                                             << "AA:03"
                                             << "v2.1 / 3F"
                                             << "JoyraZone-5G" << true << 0 << 0 << "35%" << 7 << true;
        QTest::newRow("Munto ambulance") << fullRecord("2", "AA:02", "3", "50", "", "2") << "문토 구급차"
                                         << "AA:02"
                                         << "v2.1 / 3F"
                                         << "JoyraZone-5G" << false << -1 << 0 << "50%" << 10 << false;
        QTest::newRow("Munto 4 fields") << QStringList{"G", "2", "AA:02", "x"} << "문토 교통표지판"
                                        << "AA:02"
                                        << "x"
                                        << "" << false << -1 << 0 << "0%" << 0 << false;
        QTest::newRow("unknown type") << fullRecord("9", "AA:09", "2", "35", "", "1") << "문토 경찰차"
                                      << "AA:09"
                                      << "v2.1 / 3F"
                                      << "JoyraZone-5G" << false << -1 << 0 << "35%" << 7 << false;
        QTest::newRow("3 fields") << QStringList{"G", "1", " AA:01 "} << "홉매트 (바닥)"
                                  << " AA:01 "
                                  << ""
                                  << "" << true << 0 << 0 << "0%" << 0 << true;
        QTest::newRow("8 fields") << fullRecord("3", "AA:03", "2").mid(0, 8) << "홉매트"
                                  << "AA:03"
                                  << "v2.1 / 3F"
                                  << "JoyraZone-5G" << true << 2 << 2 << "0%" << 0 << true;
        QTest::newRow("volume 37") << volume("37") << "홉매트 (바닥)"
                                   << "AA:01"
                                   << "v2.1 / 3F"
                                   << "JoyraZone-5G" << true << 1 << 1 << "35%" << 7 << true;
        QTest::newRow("volume 12.5") << volume("12.5") << "홉매트 (바닥)"
                                     << "AA:01"
                                     << "v2.1 / 3F"
                                     << "JoyraZone-5G" << true << 1 << 1 << "15%" << 3 << true;
        QTest::newRow("volume 7.5") << volume("7.5") << "홉매트 (바닥)"
                                    << "AA:01"
                                    << "v2.1 / 3F"
                                    << "JoyraZone-5G" << true << 1 << 1 << "10%" << 2 << true;
        QTest::newRow("volume -2.5") << volume("-2.5") << "홉매트 (바닥)"
                                     << "AA:01"
                                     << "v2.1 / 3F"
                                     << "JoyraZone-5G" << true << 1 << 1 << "-5%" << 0 << true;
        QTest::newRow("volume ' 40 '") << volume(" 40 ") << "홉매트 (바닥)"
                                       << "AA:01"
                                       << "v2.1 / 3F"
                                       << "JoyraZone-5G" << true << 1 << 1 << "40%" << 8 << true;
        QTest::newRow("volume loud") << volume("loud") << "홉매트 (바닥)"
                                     << "AA:01"
                                     << "v2.1 / 3F"
                                     << "JoyraZone-5G" << true << 1 << 1 << "0%" << 0 << true;
        QTest::newRow("volume 150") << volume("150") << "홉매트 (바닥)"
                                    << "AA:01"
                                    << "v2.1 / 3F"
                                    << "JoyraZone-5G" << true << 1 << 1 << "150%" << 20 << true;
        QTest::newRow("volume inf") << volume("inf") << "홉매트 (바닥)"
                                    << "AA:01"
                                    << "v2.1 / 3F"
                                    << "JoyraZone-5G" << true << 1 << 1 << "0%" << 0 << true;
        QTest::newRow("volume -inf") << volume("-inf") << "홉매트 (바닥)"
                                     << "AA:01"
                                     << "v2.1 / 3F"
                                     << "JoyraZone-5G" << true << 1 << 1 << "0%" << 0 << true;
        QTest::newRow("volume nan") << volume("nan") << "홉매트 (바닥)"
                                    << "AA:01"
                                    << "v2.1 / 3F"
                                    << "JoyraZone-5G" << true << 1 << 1 << "0%" << 0 << true;
        QTest::newRow("volume 1e300") << volume("1e300") << "홉매트 (바닥)"
                                      << "AA:01"
                                      << "v2.1 / 3F"
                                      << "JoyraZone-5G" << true << 1 << 1 << "0%" << 0 << true;
        QTest::newRow("volume -99999999999") << volume("-99999999999") << "홉매트 (바닥)"
                                             << "AA:01"
                                             << "v2.1 / 3F"
                                             << "JoyraZone-5G" << true << 1 << 1 << "0%" << 0 << true;
        QTest::newRow("volume 2147483645") << volume("2147483645") << "홉매트 (바닥)"
                                           << "AA:01"
                                           << "v2.1 / 3F"
                                           << "JoyraZone-5G" << true << 1 << 1 << "2147483645%" << 20 << true;
        QTest::newRow("volume +20") << volume("+20") << "홉매트 (바닥)"
                                    << "AA:01"
                                    << "v2.1 / 3F"
                                    << "JoyraZone-5G" << true << 1 << 1 << "20%" << 4 << true;
        QTest::newRow("blank nickname shows the label")
            << fullRecord("2", "AA:02", "0", "35", "   ", "3") << "문토 소방차"
            << "AA:02"
            << "v2.1 / 3F"
            << "JoyraZone-5G" << false << -1 << 0 << "35%" << 7 << false;
        QTest::newRow("padded nickname shows trimmed") << fullRecord("1", "AA:01", "1", "35", " 거실 ") << "거실"
                                                       << "AA:01"
                                                       << "v2.1 / 3F"
                                                       << "JoyraZone-5G" << true << 1 << 1 << "35%" << 7 << true;
        QStringList html = fullRecord("1", "<b>AA</b>", "1", "35", "<i>n</i>");
        html[3] = QStringLiteral("<a href='x'>info</a>");
        html[5] = QStringLiteral("<img src=x>&amp;");
        QTest::newRow("HTML stays text") << html << "<i>n</i>"
                                         << "<b>AA</b>"
                                         << "<a href='x'>info</a>"
                                         << "<img src=x>&amp;" << true << 1 << 1 << "35%" << 7 << true;
    }
    void readings()
    {
        QFETCH(QStringList, fields);
        QFETCH(QString, label);
        QFETCH(QString, mac);
        QFETCH(QString, info);
        QFETCH(QString, ssid);
        QFETCH(bool, rotationCard);
        QFETCH(int, checkedRadio);
        QFETCH(int, rotation);
        QFETCH(QString, percent);
        QFETCH(int, thumb);
        QFETCH(bool, orange);

        _f.open(fields);
        QCOMPARE(_f.nicknameLabel()->text(), label);
        QCOMPARE(_f.nicknameLabel()->textFormat(), Qt::PlainText);
        QCOMPARE(_f.child<QLabel>("macLabel")->text(), mac);
        QCOMPARE(_f.child<QLabel>("macLabel")->textFormat(), Qt::PlainText);
        QCOMPARE(_f.child<QLabel>("infoLabel")->text(), info);
        QCOMPARE(_f.child<QLabel>("infoLabel")->textFormat(), Qt::PlainText);
        QCOMPARE(_f.child<InfoValue>("ssidValue")->text(), ssid);
        QCOMPARE(_f.child<InfoValue>("ssidValue")->displayedText(), ssid);
        QCOMPARE(_f.child<SectionCard>("rotationCard") != nullptr, rotationCard);
        QVERIFY(_f.child<SectionCard>("wifiCard"));
        QVERIFY(_f.child<SectionCard>("volumeCard"));
        QCOMPARE(_f.page->rotation(), rotation);
        for (int i = 0; i < 4; ++i) {
            if (rotationCard)
                QCOMPARE(_f.radio(i)->isChecked(), i == checkedRadio);
            else
                QVERIFY(!_f.radio(i));
        }
        QCOMPARE(_f.percent()->text(), percent);
        QCOMPARE(QString::number(_f.page->volumePercent()) + QLatin1Char('%'), percent);
        QCOMPARE(_f.slider()->value(), thumb);
        QCOMPARE(_f.slider()->minimum(), 0);
        QCOMPARE(_f.slider()->maximum(), 20);
        QCOMPARE(_f.slider()->accent(), orange ? theme::hopmatAccent : theme::muntoAccent);
        if (rotationCard) {
            QCOMPARE(_f.radio(0)->accent(), theme::hopmatAccent);
        }
        QVERIFY(!_f.page->hasUnsavedChanges());
        QVERIFY(!_f.child<QLabel>("unsavedMark")->isVisible());
        QCOMPARE(_f.saveButton()->text(), QStringLiteral("저 장"));
        // Nothing the record says widens the window.
        QCOMPARE(_f.shell->width(), 480);
    }

    void sliderValueIsNotRoundedAtStart()
    {
        _f.open(fullRecord("1", "AA", "0", "37"));
        QCOMPARE(_f.page->sliderValue(), 7.4);
    }

    void sliderStep13Shows65()
    {
        _f.open(fullRecord("2", "AA:02", "0", "37"));
        AccentSlider* slider = _f.slider();
        QTest::mouseClick(slider, Qt::LeftButton, {}, slider->thumbCentre(13).toPoint());
        QCOMPARE(slider->value(), 13);
        QCOMPARE(_f.percent()->text(), QStringLiteral("65%"));
        QCOMPARE(_f.page->volumePercent(), 65);
        QCOMPARE(_f.page->sliderValue(), 13.0);
        QVERIFY(_f.child<QLabel>("unsavedMark")->isVisible());
        // Dragging to the far end.
        QTest::mousePress(slider, Qt::LeftButton, {}, slider->thumbCentre(13).toPoint());
        QMouseEvent move(QEvent::MouseMove, QPointF(slider->width() + 50, slider->height() / 2),
                         slider->mapToGlobal(QPointF(slider->width() + 50, slider->height() / 2)), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(slider, &move);
        QTest::mouseRelease(slider, Qt::LeftButton, {}, QPoint(slider->width() - 1, slider->height() / 2));
        QCOMPARE(_f.percent()->text(), QStringLiteral("100%"));
        // Back to where it was loaded: nothing is changed any more.
        slider->setValue(7);
        QCOMPARE(_f.percent()->text(), QStringLiteral("35%"));
        QVERIFY(!_f.child<QLabel>("unsavedMark")->isVisible());
    }

    void headerAndCardsLayout()
    {
        _f.open(fullRecord("1", "AA:01:02", "1", "35", "거실"));
        auto* edit = _f.child<QToolButton>("editNicknameButton");
        QVERIFY(edit);
        QCOMPARE(edit->toolTip(), QStringLiteral("별명 편집"));
        // The header sits in the app bar, the label before the edit button, MAC left and info right below them.
        QWidget* bar = _f.child<QWidget>("appBar");
        QVERIFY(bar);
        QVERIFY(bar->isAncestorOf(_f.nicknameLabel()));
        QVERIFY(bar->isAncestorOf(edit));
        QVERIFY(bar->isAncestorOf(_f.child<QLabel>("macLabel")));
        auto* mac = _f.child<QLabel>("macLabel");
        auto* info = _f.child<QLabel>("infoLabel");
        QVERIFY(edit->x() > _f.nicknameLabel()->x());
        QVERIFY(mac->y() > _f.nicknameLabel()->y());
        QVERIFY(info->x() > mac->x());
        QVERIFY(info->alignment() & Qt::AlignRight);
        QVERIFY(_f.nicknameLabel()->font().pointSizeF() > mac->font().pointSizeF());
        // Cards from top to bottom, then the full-width save button.
        const auto top = [this](const char* name) {
            QWidget* w = _f.child<QWidget>(name);
            return w->mapTo(_f.page, QPoint(0, 0)).y();
        };
        QVERIFY(top("wifiCard") < top("rotationCard"));
        QVERIFY(top("rotationCard") < top("volumeCard"));
        QVERIFY(top("volumeCard") < top("saveButton"));
        QCOMPARE(_f.saveButton()->width(), _f.child<QWidget>("volumeCard")->width());
        QVERIFY(_f.saveButton()->isDefault());
        QCOMPARE(_f.percent()->font().bold(), true);
        QVERIFY(_f.percent()->font().pointSizeF() > mac->font().pointSizeF() * 1.5);
        // The arrows show the direction of each radio.
        for (int i = 0; i < 4; ++i) {
            QWidget* arrow = _f.page->findChild<QWidget*>(QStringLiteral("rotationArrow%1").arg(i));
            QVERIFY(arrow);
            QVERIFY(arrow->y() > _f.radio(i)->y());
            if (i > 0)
                QVERIFY(_f.radio(i)->x() > _f.radio(i - 1)->x());
        }
        // The Wi-Fi card's heading and its link.
        auto* link = _f.child<QLabel>("manualLink");
        QVERIFY(link);
        QCOMPARE(link->textFormat(), Qt::RichText);
        QVERIFY(link->text().contains(QStringLiteral("마지막으로 연결된 WiFi 정보입니다.<br>WiFi 정보 변경은 ")));
        QVERIFY(link->text().contains(QStringLiteral("<a href=\"#manual\"><b>매뉴얼</b></a>을 참고해주세요.")));
        QCOMPARE(link->palette().color(QPalette::Link), theme::link);
        QVERIFY(!link->openExternalLinks());
    }

    void volumeCardHasNoSubtitleAndRotationCardHasOne()
    {
        _f.open(fullRecord("3", "AA"));
        const auto subtitles = [](QWidget* card) {
            QStringList out;
            for (QLabel* l : card->findChildren<QLabel*>(QStringLiteral("sectionSubtitle")))
                out << l->text();
            return out;
        };
        QCOMPARE(subtitles(_f.child<QWidget>("volumeCard")), QStringList{});
        QCOMPARE(subtitles(_f.child<QWidget>("rotationCard")),
                 QStringList{QStringLiteral("설치 방향에 맞게 선택하세요.")});
        QStringList titles;
        for (QLabel* l : _f.page->findChildren<QLabel*>(QStringLiteral("sectionTitle")))
            titles << l->text();
        QCOMPARE(titles, (QStringList{"WiFi 정보", "화면 회전", "볼륨"}));
    }

    // ---- The Wi-Fi card --------------------------------------------------------------------------------------

    void passwordMaskedThenShownThenMasked_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<int>("bullets");
        QTest::newRow("ASCII") << "s3cret!pw" << 9;
        QTest::newRow("HTML") << "<b>pw</b>&amp;" << 14;
        QTest::newRow("Hangul and emoji") << QStringLiteral("비번\U0001F44D\U0001F3FD") << 3;
        QTest::newRow("control characters") << QStringLiteral("a\tb\u0001c") << 5;
        QTest::newRow("1000 characters") << QString(1000, QLatin1Char('p')) << 1000;
        QTest::newRow("empty") << "" << 0;
    }
    void passwordMaskedThenShownThenMasked()
    {
        QFETCH(QString, password);
        QFETCH(int, bullets);
        QStringList fields = fullRecord("1", "AA");
        fields[6] = password;
        _f.open(fields);
        auto* box = _f.child<InfoValue>("passwordValue");
        auto* eye = _f.child<QToolButton>("passwordEyeButton");
        QVERIFY(box && eye);
        QCOMPARE(eye->parentWidget(), box);
        QVERIFY(box->isMasked());
        QCOMPARE(box->displayedText(), QString(bullets, QChar(0x2022)));
        QCOMPARE(box->accessibleName(), QStringLiteral("비밀번호"));
        expectPasswordNowhere(password);
        QTest::mouseClick(eye, Qt::LeftButton);
        QVERIFY(_f.page->showsPassword());
        QCOMPARE(box->displayedText(), password);
        QCOMPARE(box->accessibleName(), QStringLiteral("비밀번호"));
        expectPasswordNowhere(password);
        QTest::mouseClick(eye, Qt::LeftButton);
        QVERIFY(box->isMasked());
        QCOMPARE(box->displayedText(), QString(bullets, QChar(0x2022)));
        // A long password wraps inside its box: the page does not grow wider than the window.
        QVERIFY(box->width() < _f.shell->width());
        QCOMPARE(_f.shell->width(), 480);
    }

    void passwordNeverReachesConsoleOrNotice()
    {
        QStringList fields = fullRecord("1", "AA");
        fields[6] = QStringLiteral("TopSecret-42");
        _f.open(fields);
        QTest::mouseClick(_f.child<QToolButton>("passwordEyeButton"), Qt::LeftButton);
        QTest::mouseClick(_f.saveButton(), Qt::LeftButton);
        QTRY_VERIFY(_f.result->has_value());
        for (const QString& line : std::as_const(_console))
            QVERIFY2(!line.contains(QStringLiteral("TopSecret")), qPrintable(line));
        for (const MqttPacket& p : _broker->packets(MqttPacket::Publish))
            QVERIFY(!p.raw.contains("TopSecret"));
        QVERIFY(!_f.shell->notice()->text().contains(QStringLiteral("TopSecret")));
    }

    void longAndOddSsidStaysText()
    {
        QStringList fields = fullRecord("1", "AA");
        fields[5] = QString(1000, QLatin1Char('S'));
        _f.open(fields);
        auto* ssid = _f.child<InfoValue>("ssidValue");
        QCOMPARE(ssid->displayedText().size(), 1000);
        QCOMPARE(_f.shell->width(), 480);
        QVERIFY(ssid->height() > 3 * theme::valueHeight);
        QVERIFY(_f.page->minimumSizeHint().width() < 480);
    }

    // ---- The manual dialog -------------------------------------------------------------------------------------

    void manualLinkOpensTheDialogAndGoOpensTheBrowser()
    {
        _f.open(fullRecord("1", "AA"));
        emit _f.child<QLabel>("manualLink")->linkActivated(QStringLiteral("#manual"));
        ManualDialog* dialog = nullptr;
        QTRY_VERIFY((dialog = _f.page->findChild<ManualDialog*>()) && dialog->isVisible());
        QVERIFY(dialog->windowTitle().isEmpty());
        QVERIFY(dialog->isModal());
        QCOMPARE(dialog->findChild<QLabel*>(QStringLiteral("manualText"))->text(),
                 QStringLiteral("\n웹 브라우저를 띄워 매뉴얼로 이동합니다."));
        auto* go = dialog->findChild<QPushButton*>(QStringLiteral("goButton"));
        QCOMPARE(go->text(), QStringLiteral("이동"));
        QVERIFY(go->font().bold());
        QCOMPARE(go->property("role").toString(), QString::fromLatin1(theme::primaryButton));
        QCOMPARE(dialog->findChild<QPushButton*>(QStringLiteral("closeButton"))->text(), QStringLiteral("닫기"));
        // Escape does not leave the page while the dialog is open.
        QTest::mouseClick(go, Qt::LeftButton);
        QVERIFY(!dialog->isVisible());
        QCOMPARE(_f.opened, QList<QUrl>{QUrl(
                                QStringLiteral("https://%1/39/?bmode=view&idx=169479792").arg(config::manualHost()))});
        QCOMPARE(ManualDialog::manualUrl().toString(),
                 QStringLiteral("https://%1/39/?bmode=view&idx=169479792").arg(config::manualHost()));
        QVERIFY(!_f.result->has_value());
    }

    void manualDialogClosesWithoutOpening_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("닫기") << "close";
        QTest::newRow("Escape") << "escape";
        QTest::newRow("click outside") << "outside";
    }
    void manualDialogClosesWithoutOpening()
    {
        QFETCH(QString, how);
        _f.open(fullRecord("1", "AA"));
        _f.page->showManualDialog();
        ManualDialog* dialog = nullptr;
        QTRY_VERIFY((dialog = _f.page->findChild<ManualDialog*>()) && dialog->isVisible());
        if (how == u"close") {
            QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("closeButton")), Qt::LeftButton);
        } else if (how == u"escape") {
            QTest::keyClick(dialog, Qt::Key_Escape);
        } else {
            // Through the platform, as a real click comes: the pop-up sees a press outside itself.
            QTest::mouseClick(_f.shell->windowHandle(), Qt::LeftButton, {}, QPoint(5, _f.shell->height() - 5));
        }
        // The page takes the dialog's end on the next turn of the event loop and lets the dialog go.
        QTRY_VERIFY(!_f.page->findChild<ManualDialog*>());
        QVERIFY(_f.opened.isEmpty());
        // The page is still there, and Escape now leaves it.
        QVERIFY(!_f.result->has_value());
        QTRY_VERIFY(_f.page && _f.page->isVisible());
        _f.activate();
        QTest::keyClick(_f.page, Qt::Key_Escape);
        QTRY_VERIFY(_f.result->has_value());
    }

    void manualLinkByKeyboard()
    {
        _f.open(fullRecord("1", "AA"));
        auto* link = _f.child<QLabel>("manualLink");
        link->setFocus(Qt::TabFocusReason);
        QTest::keyClick(link, Qt::Key_Return);
        QTRY_VERIFY(_f.page->findChild<ManualDialog*>() && _f.page->findChild<ManualDialog*>()->isVisible());
        // The page's keys do not reach it while the dialog is open: Ctrl+S saves nothing, Escape closes the dialog.
        QTest::keyClick(_f.page->findChild<ManualDialog*>(), Qt::Key_S, Qt::ControlModifier);
        QTest::keyClick(_f.page->findChild<ManualDialog*>(), Qt::Key_Escape);
        // The page takes the dialog's end on the next turn of the event loop and lets the dialog go.
        QTRY_VERIFY(!_f.page->findChild<ManualDialog*>());
        QVERIFY(_f.page);
        QVERIFY(!_f.result->has_value());
        // A save would have begun on the key press itself.
        QVERIFY(!_f.page->isSaving());
        QCOMPARE(_broker->connectionCount(), 0);
        // Space opens it too.
        link->setFocus(Qt::TabFocusReason);
        QTest::keyClick(link, Qt::Key_Space);
        QTRY_VERIFY(_f.page->findChild<ManualDialog*>() && _f.page->findChild<ManualDialog*>()->isVisible());
        QTest::mouseClick(_f.page->findChild<ManualDialog*>()->findChild<QPushButton*>(QStringLiteral("goButton")),
                          Qt::LeftButton);
        QCOMPARE(_f.opened.size(), 1);
    }

    // ---- The nickname, as the page takes it ----------------------------------------------------------------

    void nicknameDialogOpensOnTheCurrentText()
    {
        _f.open(fullRecord("1", "AA", "1", "35", " 거실 "));
        QTest::mouseClick(_f.child<QToolButton>("editNicknameButton"), Qt::LeftButton);
        QTRY_VERIFY(_f.nicknameDialog() && _f.nicknameDialog()->isVisible());
        // Not trimmed.
        QCOMPARE(_f.nicknameDialog()->field()->text(), QStringLiteral(" 거실 "));
        QVERIFY(_f.nicknameDialog()->clearAction());
        QTest::mouseClick(_f.nicknameDialog()->findChild<QPushButton*>(QStringLiteral("cancelButton")), Qt::LeftButton);
        QTRY_VERIFY(!_f.nicknameDialog());
        QCOMPARE(_f.nicknameLabel()->text(), QStringLiteral("거실"));
        QCOMPARE(_f.page->nickname(), QStringLiteral(" 거실 "));
    }

    void appliedNicknameShowsInTheHeader()
    {
        _f.open(fullRecord("1", "AA"));
        QCOMPARE(_f.nicknameLabel()->text(), QStringLiteral("홉매트 (바닥)"));
        _f.applyNickname(QStringLiteral("  1번세트  "));
        QTRY_COMPARE(_f.nicknameLabel()->text(), QStringLiteral("1번세트"));
        QCOMPARE(_f.page->nickname(), QStringLiteral("1번세트"));
        QVERIFY(_f.page->hasUnsavedChanges());
        QVERIFY(_f.child<QLabel>("unsavedMark")->isVisible());
        _f.applyNickname(QString());
        QTRY_COMPARE(_f.nicknameLabel()->text(), QStringLiteral("홉매트 (바닥)"));
        QVERIFY(!_f.child<QLabel>("unsavedMark")->isVisible());
        QCOMPARE(_f.shell->noticesShown(), 0);
        // Nothing was sent.
        QCOMPARE(_broker->connectionCount(), 0);
    }

    void tenEmojiAreCutToWhatTheSaveTakes()
    {
        // The dialog keeps what the save's check takes, so what it hands over is never refused afterwards.
        _f.open(fullRecord("1", "AA", "1", "35", "거실"));
        QString tenEmoji;
        for (int i = 0; i < 10; ++i)
            tenEmoji += QStringLiteral("\U0001F600");
        _f.applyNickname(tenEmoji);
        const QString five = tenEmoji.left(10);
        QTRY_COMPARE(_f.page->nickname(), five);
        QCOMPARE(_f.nicknameLabel()->text(), five);
        QCOMPARE(_f.shell->noticesShown(), 0);
        QTest::mouseClick(_f.saveButton(), Qt::LeftButton);
        QTRY_VERIFY(savedSettings(_f.result));
        QCOMPARE(savedSettings(_f.result)->nickname, std::optional<QString>(five));
    }

    void escapeCloseAndCancelLoseNothing()
    {
        // A nickname applied earlier stays whatever way the dialog is left without "적용".
        _f.open(fullRecord("1", "AA", "1", "35", "거실"));
        _f.applyNickname(QStringLiteral("안방"));
        QTRY_COMPARE(_f.page->nickname(), QStringLiteral("안방"));
        QTest::keyClick(_f.page, Qt::Key_F2);
        QTRY_VERIFY(_f.nicknameDialog() && _f.nicknameDialog()->isVisible());
        NicknameDialog* dialog = _f.nicknameDialog();
        QTest::keyClicks(dialog->field(), QStringLiteral("xyz"));
        QTest::keyClick(dialog->field(), Qt::Key_Escape);
        QVERIFY(!dialog->close());
        QVERIFY(dialog->isVisible());
        QCOMPARE(dialog->field()->text(), QStringLiteral("안방xyz"));
        QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("cancelButton")), Qt::LeftButton);
        QTRY_VERIFY(!_f.nicknameDialog());
        QCOMPARE(_f.page->nickname(), QStringLiteral("안방"));
        QCOMPARE(_f.nicknameLabel()->text(), QStringLiteral("안방"));
        QCOMPARE(_f.record->nickname(), QStringLiteral("거실"));
        QCOMPARE(_f.shell->noticesShown(), 0);
    }

    void twelveCharacterNicknameBlocksEverySave()
    {
        const QString twelve = QStringLiteral("가나다라마바사아자차카타");
        _f.open(fullRecord("1", "AA", "1", "35", twelve));
        QCOMPARE(_f.nicknameLabel()->text(), twelve);
        // Saving: the notice, no connection, not saving.
        QTest::mouseClick(_f.saveButton(), Qt::LeftButton);
        QCOMPARE(_f.noticeText(), QStringLiteral("별명은 10자 이내로 입력해주세요."));
        QVERIFY(!_f.page->isSaving());
        QVERIFY(_f.saveButton()->isEnabled());
        // Applying the dialog unedited: the field opened on 12 characters and kept them.
        QTest::keyClick(_f.page, Qt::Key_F2);
        QTRY_VERIFY(_f.nicknameDialog() && _f.nicknameDialog()->isVisible());
        QCOMPARE(_f.nicknameDialog()->field()->text(), twelve);
        // The dialog refuses it itself and stays open with the text.
        const int before = _f.shell->noticesShown();
        QTest::mouseClick(_f.nicknameDialog()->findChild<QPushButton*>(QStringLiteral("applyButton")), Qt::LeftButton);
        QVERIFY(_f.nicknameDialog()->isVisible());
        QVERIFY(_f.nicknameDialog()->errorLabel()->isVisible());
        QCOMPARE(_f.nicknameDialog()->field()->text(), twelve);
        QCOMPARE(_f.shell->noticesShown(), before);
        QTest::mouseClick(_f.nicknameDialog()->findChild<QPushButton*>(QStringLiteral("cancelButton")), Qt::LeftButton);
        QTRY_VERIFY(!_f.nicknameDialog());
        QCOMPARE(_f.page->nickname(), twelve);
        // Shortened in the dialog, it saves.
        _f.applyNickname(QStringLiteral("가나다"));
        QTRY_COMPARE(_f.page->nickname(), QStringLiteral("가나다"));
        QTest::mouseClick(_f.saveButton(), Qt::LeftButton);
        QTRY_VERIFY(savedSettings(_f.result));
        QCOMPARE(_f.record->nickname(), QStringLiteral("가나다"));
        // Only the last save connected.
        QCOMPARE(_broker->connectionCount(), 1);
    }

    void pageDestroyedWithADialogOpen_data()
    {
        QTest::addColumn<bool>("manual");
        QTest::newRow("nickname dialog") << false;
        QTest::newRow("manual dialog") << true;
    }
    void pageDestroyedWithADialogOpen()
    {
        // The window closing under an open dialog: the waits end, nothing touches the page afterwards.
        QFETCH(bool, manual);
        _f.open(fullRecord("1", "AA", "1", "35", "거실"));
        if (manual)
            _f.page->showManualDialog();
        else
            _f.page->showNicknameEditDialog();
        QTRY_VERIFY(QApplication::activeModalWidget() || QApplication::activePopupWidget());
        delete _f.page.data();
        // The dialog's wait ends on an event the deletion queued, as the page's result does: by the time the result
        // is in, the dialog's wait has ended too.
        QTRY_VERIFY(_f.result->has_value());
        QCOMPARE(_f.record->nickname(), QStringLiteral("거실"));
        QCOMPARE(_f.shell->noticesShown(), 0);
    }

    // ---- Keyboard ----------------------------------------------------------------------------------------------

    void escapeAndAltLeftGoBackWithoutResult_data()
    {
        QTest::addColumn<QKeyCombination>("key");
        QTest::newRow("Escape") << QKeyCombination(Qt::Key_Escape);
        QTest::newRow("Alt+Left") << QKeyCombination(Qt::ALT, Qt::Key_Left);
    }
    void escapeAndAltLeftGoBackWithoutResult()
    {
        // Nothing changed: the page goes at once, without a question.
        QFETCH(QKeyCombination, key);
        _f.open(fullRecord("1", "AA"));
        _f.slider()->setFocus();
        QTest::keyClick(_f.slider(), key.key(), key.keyboardModifiers());
        QVERIFY(!_f.page || !_f.page->findChild<QMessageBox*>());
        QTRY_VERIFY(_f.result->has_value());
        QVERIFY(!_f.result->value().isValid());
        QTRY_COMPARE(_f.stack()->depth(), 1);
        QCOMPARE(_f.stack()->top(), _f.list);
        QCOMPARE(_broker->connectionCount(), 0);
    }

    void escapeWhileTheNicknameDialogIsOpenStays()
    {
        _f.open(fullRecord("1", "AA"));
        QTest::keyClick(_f.page, Qt::Key_F2);
        QTRY_VERIFY(_f.nicknameDialog() && _f.nicknameDialog()->isVisible());
        QTest::keyClick(_f.nicknameDialog()->field(), Qt::Key_Escape);
        QTest::keyClick(_f.nicknameDialog()->field(), Qt::Key_Left, Qt::AltModifier);
        _f.page->goBack();
        QVERIFY(_f.nicknameDialog()->isVisible());
        QVERIFY(!_f.result->has_value());
        // F2 again does not open a second one.
        _f.page->showNicknameEditDialog();
        QCOMPARE(_f.page->findChildren<NicknameDialog*>().size(), 1);
        QTest::mouseClick(_f.nicknameDialog()->findChild<QPushButton*>(QStringLiteral("cancelButton")), Qt::LeftButton);
        QTRY_VERIFY(!_f.nicknameDialog());
        _f.activate();
        QTest::keyClick(_f.page, Qt::Key_Escape);
        QTRY_VERIFY(_f.result->has_value());
    }

    void ctrlSAndEnterSave_data()
    {
        QTest::addColumn<QKeyCombination>("key");
        QTest::addColumn<QString>("focus");
        QTest::newRow("Ctrl+S on the slider") << QKeyCombination(Qt::CTRL, Qt::Key_S) << "volumeSlider";
        QTest::newRow("Ctrl+S on a radio") << QKeyCombination(Qt::CTRL, Qt::Key_S) << "rotationRadio1";
        QTest::newRow("Enter on the slider") << QKeyCombination(Qt::Key_Return) << "volumeSlider";
        QTest::newRow("Enter on the save button") << QKeyCombination(Qt::Key_Enter) << "saveButton";
    }
    void ctrlSAndEnterSave()
    {
        QFETCH(QKeyCombination, key);
        QFETCH(QString, focus);
        _f.open(fullRecord("1", "AA"));
        QWidget* target = _f.page->findChild<QWidget*>(focus);
        target->setFocus();
        QTest::keyClick(target, key.key(), key.keyboardModifiers());
        QTRY_VERIFY(savedSettings(_f.result));
        QCOMPARE(_broker->connectionCount(), 1);
        QCOMPARE(_broker->packets(MqttPacket::Publish).size(), 4);
    }

    // ---- Leaving with unsaved changes ------------------------------------------------------------------------

    void leavingWithChangesAsks_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("answer");
        for (const char* how : {"Escape", "Alt+Left", "back arrow"}) {
            for (const char* answer : {"save", "discard", "cancel"})
                QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(how, answer))) << how << answer;
        }
    }
    void leavingWithChangesAsks()
    {
        QFETCH(QString, how);
        QFETCH(QString, answer);
        _f.open(fullRecord("1", "AA:BB", "1", "35"));
        _f.activate();
        _f.slider()->setFocus();
        QTest::keyClick(_f.slider(), Qt::Key_Right);
        QVERIFY(_f.page->hasUnsavedChanges());
        const auto leave = [&] {
            if (how == u"Escape")
                QTest::keyClick(_f.slider(), Qt::Key_Escape);
            else if (how == u"Alt+Left")
                QTest::keyClick(_f.slider(), Qt::Key_Left, Qt::AltModifier);
            else
                QTest::mouseClick(_f.child<QToolButton>("backButton"), Qt::LeftButton);
        };
        leave();
        QMessageBox* box = nullptr;
        QTRY_VERIFY((box = _f.page->findChild<QMessageBox*>(QStringLiteral("leaveQuestion"))) && box->isVisible());
        QStringList buttons;
        for (QAbstractButton* b : box->buttons())
            buttons << b->text();
        buttons.sort();
        QCOMPARE(buttons, (QStringList{"저장", "저장 안 함", "취소"}));
        QVERIFY(!_f.result->has_value());
        QCOMPARE(_broker->connectionCount(), 0);

        // Answered by keyboard: Enter takes the default "저장", Escape is "취소", Tab reaches "저장 안 함". The
        // offscreen platform does not move the application's focus into the dialog, so the keys go to the widget
        // that has the dialog's focus.
        QCOMPARE(box->focusWidget()->objectName(), QStringLiteral("leaveSaveButton"));
        if (answer == u"save") {
            QTest::keyClick(box->focusWidget(), Qt::Key_Return);
        } else if (answer == u"cancel") {
            QTest::keyClick(box->focusWidget(), Qt::Key_Escape);
        } else {
            for (int i = 0; i < 6 && box->focusWidget()->objectName() != u"leaveDiscardButton"; ++i)
                QTest::keyClick(box->focusWidget(), Qt::Key_Tab);
            QCOMPARE(box->focusWidget()->objectName(), QStringLiteral("leaveDiscardButton"));
            QTest::keyClick(box->focusWidget(), Qt::Key_Space);
        }

        if (answer == u"save") {
            QTRY_VERIFY(savedSettings(_f.result));
            QCOMPARE(savedSettings(_f.result)->volumePercent, std::optional<int>(40));
            QCOMPARE(_f.noticeText(), QStringLiteral("설정이 적용되었습니다."));
            QCOMPARE(_broker->connectionCount(), 1);
            QTRY_COMPARE(_f.stack()->top(), _f.list);
        } else if (answer == u"discard") {
            QTRY_VERIFY(_f.result->has_value());
            QVERIFY(!_f.result->value().isValid());
            QTRY_COMPARE(_f.stack()->top(), _f.list);
            QCOMPARE(_broker->connectionCount(), 0);
        } else {
            QTRY_VERIFY(!_f.page->findChild<QMessageBox*>());
            QCOMPARE(_f.stack()->top(), _f.page.data());
            QVERIFY(!_f.result->has_value());
            QVERIFY(_f.page->hasUnsavedChanges());
            QCOMPARE(_f.page->volumePercent(), 40);
            QCOMPARE(_broker->connectionCount(), 0);
            // Asked again on the next try.
            _f.activate();
            leave();
            QTRY_VERIFY(_f.page->findChild<QMessageBox*>());
        }
    }

    void saveFromTheQuestionThatFailsStays()
    {
        _f.tearDownShell();
        _f.setUpShell(BrokerEndpoint{QStringLiteral("127.0.0.1"), closedPort()});
        _f.open(fullRecord("1", "AA:BB", "1", "35"));
        _f.slider()->setFocus();
        QTest::keyClick(_f.slider(), Qt::Key_Right);
        QTest::keyClick(_f.slider(), Qt::Key_Escape);
        QMessageBox* box = nullptr;
        QTRY_VERIFY((box = _f.page->findChild<QMessageBox*>(QStringLiteral("leaveQuestion"))) && box->isVisible());
        QTest::keyClick(box, Qt::Key_Return);
        QTRY_VERIFY(_f.noticeText().startsWith(QStringLiteral("전송 중 오류 발생")));
        QTRY_VERIFY(!_f.page->isSaving());
        QVERIFY(!_f.result->has_value());
        QCOMPARE(_f.stack()->top(), _f.page.data());
        QVERIFY(_f.page->hasUnsavedChanges());
    }

    void clickingAnArrowSelectsItsRotation()
    {
        _f.open(fullRecord("3", "AA", "0"));
        for (int value : {2, 1, 3, 0}) {
            QWidget* arrow = _f.page->findChild<QWidget*>(QStringLiteral("rotationArrow%1").arg(value));
            QVERIFY(arrow);
            QTest::mouseClick(arrow, Qt::LeftButton, {}, arrow->rect().center());
            QCOMPARE(_f.page->rotation(), value);
            QVERIFY(_f.radio(value)->isChecked());
            QCOMPARE(QApplication::focusWidget(), _f.radio(value));
        }
        // A press that is dragged off the arrow before the release picks nothing.
        QWidget* arrow = _f.page->findChild<QWidget*>(QStringLiteral("rotationArrow1"));
        QTest::mousePress(arrow, Qt::LeftButton, {}, arrow->rect().center());
        QTest::mouseRelease(arrow, Qt::LeftButton, {}, arrow->rect().bottomRight() + QPoint(40, 40));
        QCOMPARE(_f.page->rotation(), 0);
    }

    void arrowsMoveRadiosAndSlider()
    {
        _f.open(fullRecord("3", "AA", "0", "35"));
        _f.radio(0)->setFocus();
        QTest::keyClick(_f.radio(0), Qt::Key_Right);
        QCOMPARE(_f.page->rotation(), 1);
        QVERIFY(_f.radio(1)->isChecked());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
        QCOMPARE(_f.page->rotation(), 2);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Left);
        QCOMPARE(_f.page->rotation(), 1);
        _f.slider()->setFocus();
        QTest::keyClick(_f.slider(), Qt::Key_Right);
        QCOMPARE(_f.percent()->text(), QStringLiteral("40%"));
        QTest::keyClick(_f.slider(), Qt::Key_Left);
        QTest::keyClick(_f.slider(), Qt::Key_Left);
        QCOMPARE(_f.percent()->text(), QStringLiteral("30%"));
        QTest::keyClick(_f.slider(), Qt::Key_End);
        QCOMPARE(_f.percent()->text(), QStringLiteral("100%"));
        QVERIFY(_f.page->hasUnsavedChanges());
    }

    void tabGoesTopToBottom()
    {
        _f.open(fullRecord("1", "AA", "2"));
        _f.child<QWidget>("backButton")->setFocus(Qt::TabFocusReason);
        QStringList order{QApplication::focusWidget()->objectName()};
        for (int i = 0; i < 12 && order.size() < 20; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            const QString name = QApplication::focusWidget()->objectName();
            if (name == order.constFirst())
                break;
            order << name;
        }
        QVERIFY2(order.size() >= 7, qPrintable(order.join(QLatin1Char(' '))));
        const QStringList expected{"backButton",        "editNicknameButton", "historyButton", "manualLink",
                                   "passwordEyeButton", "rotationRadio",      "volumeSlider",  "saveButton"};
        qsizetype at = 0;
        for (const QString& name : std::as_const(order)) {
            while (at < expected.size() && !name.startsWith(expected.at(at)))
                ++at;
            QVERIFY2(at < expected.size(), qPrintable(order.join(QLatin1Char(' '))));
        }
        // The checked radio is the one Tab reaches.
        QVERIFY2(order.contains(QStringLiteral("rotationRadio2")), qPrintable(order.join(QLatin1Char(' '))));
    }

    // ---- Saving ------------------------------------------------------------------------------------

    void successClosesWithWhatWasSent_data()
    {
        QTest::addColumn<QStringList>("fields");
        QTest::addColumn<QString>("newNickname"); // "-": the dialog is not used
        QTest::addColumn<std::optional<int>>("volume");
        QTest::addColumn<std::optional<int>>("rotation");
        QTest::addColumn<std::optional<QString>>("nickname");
        QTest::addColumn<int>("messages");
        QTest::newRow("Vexa, nickname untouched")
            << fullRecord("1", " AA:BB ", "2", "37", "거실") << "-" << std::optional<int>(35) << std::optional<int>(2)
            << std::optional<QString>() << 4;
        QTest::newRow("Tindo, nickname changed")
            << fullRecord("3", "AA:BB", "7", "150", "거실") << "안방" << std::optional<int>(150)
            << std::optional<int>(7) << std::optional<QString>("안방") << 5;
        QTest::newRow("Munto: no rotation") << fullRecord("2", "AA:BB", "3", "40") << "-" << std::optional<int>(40)
                                            << std::optional<int>() << std::optional<QString>() << 2;
        QTest::newRow("Munto, nickname cleared")
            << fullRecord("2", "AA:BB", "3", "40", "거실") << "" << std::optional<int>(40) << std::optional<int>()
            << std::optional<QString>(QString()) << 3;
        QTest::newRow("padded nickname counts as changed")
            << fullRecord("1", "AA:BB", "0", "0", " 거실") << "-" << std::optional<int>(0) << std::optional<int>(0)
            << std::optional<QString>("거실") << 5;
    }
    void successClosesWithWhatWasSent()
    {
        QFETCH(QStringList, fields);
        QFETCH(QString, newNickname);
        QFETCH(std::optional<int>, volume);
        QFETCH(std::optional<int>, rotation);
        QFETCH(std::optional<QString>, nickname);
        QFETCH(int, messages);
        _f.open(fields);
        if (newNickname != u"-") {
            _f.applyNickname(newNickname);
            QTRY_COMPARE(_f.page->nickname(), newNickname);
        }
        QTest::mouseClick(_f.saveButton(), Qt::LeftButton);
        QTRY_VERIFY(_f.result->has_value());
        const std::optional<SavedSettings> saved = savedSettings(_f.result);
        QVERIFY(saved);
        QCOMPARE(saved->mac, QStringLiteral("AA:BB"));
        QCOMPARE(saved->volumePercent, volume);
        QCOMPARE(saved->rotation, rotation);
        QCOMPARE(saved->nickname, nickname);
        QCOMPARE(_broker->packets(MqttPacket::Publish).size(), messages);
    }

    void successClosesWithTrueAndLeavesTheNotice()
    {
        _f.open(fullRecord("1", "AA:BB", "2", "37"));
        QTest::mouseClick(_f.saveButton(), Qt::LeftButton);
        QTRY_VERIFY(_f.result->has_value());
        QVERIFY(savedSettings(_f.result));
        QCOMPARE(_f.stack()->top(), _f.list);
        QCOMPARE(_f.noticeText(), QStringLiteral("설정이 적용되었습니다."));
        QCOMPARE(publishedPayloads(*_broker),
                 (QStringList{"toDevice/AA:BB serial/volume 35/", "toDevice/AA:BB serial/degree 2/",
                              "toServer/JOYRA-DEMO-0001/1234567890123456 DB_SET/hopmat_vexa/AA:BB/volume/35",
                              "toServer/JOYRA-DEMO-0001/1234567890123456 DB_SET/hopmat_vexa/AA:BB/degree/2"}));
        QTRY_VERIFY(_broker->allClosedByPeer());
        QTRY_VERIFY(!_f.page);
    }

    void savingShowsSpinnerAndKeepsEditsUsable()
    {
        _broker->script.onConnect = FakeBroker::OnConnect::Silent;
        ZoneTimings timings;
        timings.connackWait = std::chrono::milliseconds(300);
        _f.session->setTimings(timings);
        _f.open(fullRecord("1", "AA:BB"));
        QTest::mouseClick(_f.saveButton(), Qt::LeftButton);
        QVERIFY(_f.page->isSaving());
        QCOMPARE(_f.saveButton()->text(), QStringLiteral("저장 중..."));
        QVERIFY(!_f.saveButton()->isEnabled());
        auto* spinner = _f.page->findChild<Spinner*>(QStringLiteral("saveSpinner"));
        QVERIFY(spinner && spinner->isVisible());
        QVERIFY(spinner->width() <= 20);
        QVERIFY(_f.child<QToolButton>("editNicknameButton")->isEnabled());
        QVERIFY(_f.slider()->isEnabled());
        QVERIFY(_f.radio(0)->isEnabled());
        // A second press, Ctrl+S, Enter and a direct call all do nothing.
        QTest::mouseClick(_f.saveButton(), Qt::LeftButton);
        QTest::keyClick(_f.slider(), Qt::Key_S, Qt::ControlModifier);
        QTest::keyClick(_f.slider(), Qt::Key_Return);
        _f.page->applyAndSave();
        QTRY_COMPARE(_broker->connectionCount(), 1);
        // What is changed now is not part of this run.
        _f.slider()->setValue(20);
        // Three silent attempts, then the error.
        QTRY_VERIFY_WITH_TIMEOUT(!_f.page->isSaving(), 5000);
        QCOMPARE(_broker->connectionCount(), 3);
        QVERIFY2(_f.noticeText().startsWith(QStringLiteral("전송 중 오류 발생: ")), qPrintable(_f.noticeText()));
        QCOMPARE(_f.saveButton()->text(), QStringLiteral("저 장"));
        QVERIFY(_f.saveButton()->isEnabled());
        QVERIFY(!spinner->isVisible());
        QVERIFY(!_f.result->has_value());
        QCOMPARE(_f.percent()->text(), QStringLiteral("100%"));
    }

    void brokerUnreachableLeavesThePageOpen()
    {
        _f.tearDownShell();
        _f.setUpShell(BrokerEndpoint{QStringLiteral("127.0.0.1"), closedPort()});
        _f.open(fullRecord("2", "AA:BB", "0", "35", "거실"));
        _f.applyNickname(QStringLiteral("새이름"));
        QTRY_COMPARE(_f.page->nickname(), QStringLiteral("새이름"));
        QTest::mouseClick(_f.saveButton(), Qt::LeftButton);
        QTRY_VERIFY(!_f.page->isSaving());
        // Our own words on screen; the library's go to the console.
        QCOMPARE(_f.noticeText(), QStringLiteral("전송 중 오류 발생: 서버에 연결할 수 없습니다"));
        QVERIFY2(
            std::any_of(_console.cbegin(), _console.cend(),
                        [](const QString& line) { return line.startsWith(QStringLiteral("Settings save error: ")); }),
            qPrintable(_console.join(QLatin1Char('\n'))));
        QCOMPARE(_f.saveButton()->text(), QStringLiteral("저 장"));
        QVERIFY(_f.saveButton()->isEnabled());
        QVERIFY(!_f.result->has_value());
        QCOMPARE(_f.stack()->top(), _f.page.data());
        // The page keeps its values and the record its nickname.
        QCOMPARE(_f.page->nickname(), QStringLiteral("새이름"));
        QCOMPARE(_f.page->initialNickname(), QStringLiteral("거실"));
        QCOMPARE(_f.record->nickname(), QStringLiteral("거실"));
    }

    void failuresReadInKorean_data()
    {
        QTest::addColumn<QString>("mac");
        QTest::addColumn<bool>("dropAfterTwo");
        QTest::newRow("connection dropped mid-save") << "AA:BB" << true;
        QTest::newRow("MAC no topic can hold") << "AA/BB" << false;
        QTest::newRow("MAC the connection cannot write") << "AA:BB:조이" << false;
    }
    void failuresReadInKorean()
    {
        // Whatever the connection or the library says, the operator reads our own Korean reason, and the page stays.
        QFETCH(QString, mac);
        QFETCH(bool, dropAfterTwo);
        if (dropAfterTwo) {
            _broker->onPacket = [this](int c, const MqttPacket& packet) {
                if (packet.type == MqttPacket::Publish && _broker->packets(MqttPacket::Publish).size() == 2)
                    _broker->close(c);
            };
        }
        _f.open(fullRecord("1", mac));
        QTest::mouseClick(_f.saveButton(), Qt::LeftButton);
        QTRY_VERIFY(!_f.page->isSaving());
        const QString notice = _f.noticeText();
        const QString prefix = QStringLiteral("전송 중 오류 발생: ");
        QVERIFY2(notice.startsWith(prefix) && notice.size() > prefix.size(), qPrintable(notice));
        QVERIFY2(!notice.contains(QRegularExpression(QStringLiteral("[A-Za-z]"))), qPrintable(notice));
        QCOMPARE(_f.stack()->top(), _f.page.data());
        QVERIFY(!_f.result->has_value());
    }

    // ---- What the page says about the device ---------------------------------------------------------------

    // The window on a 1366 x 768 screen, in logical pixels: at 100 %, and at 150 % (1295 x 630 device pixels).
    void saveButtonWholeAndClearOfTheNotice_data()
    {
        QTest::addColumn<QSize>("window");
        QTest::addColumn<QString>("online");
        QTest::newRow("offline at 100%") << QSize(960, 656) << "0";
        QTest::newRow("offline at 150%") << QSize(863, 420) << "0";
        QTest::newRow("online at 150%") << QSize(863, 420) << "1";
    }
    void saveButtonWholeAndClearOfTheNotice()
    {
        QFETCH(QSize, window);
        QFETCH(QString, online);
        QStringList fields = fullRecord("1", "AA:01");
        fields[9] = online;
        _f.shell->resize(window);
        _f.open(fields);
        QTRY_COMPARE(_f.shell->size(), window);
        QCOMPARE(_f.child<QLabel>("offlineNotice")->isVisible(), online == u"0");
        QPushButton* save = _f.saveButton();
        // Whole, inside the window, without scrolling.
        QTRY_COMPARE(save->visibleRegion().boundingRect(), save->rect());
        const QRect button(save->mapTo(_f.shell.get(), QPoint(0, 0)), save->size());
        QVERIFY2(_f.shell->rect().contains(button), qPrintable(QStringLiteral("%1,%2 %3x%4")
                                                                   .arg(button.x())
                                                                   .arg(button.y())
                                                                   .arg(button.width())
                                                                   .arg(button.height())));
        // What the page says stands by the button, not on it.
        _f.shell->showNotice(QStringLiteral("별명은 10자 이내로 입력해주세요."));
        TransientNotice* notice = _f.shell->notice();
        QVERIFY(notice->isVisible());
        const QRect noticeRect(notice->mapTo(_f.shell.get(), QPoint(0, 0)), notice->size());
        QVERIFY(_f.shell->rect().contains(noticeRect));
        QVERIFY2(!noticeRect.intersects(button), qPrintable(QStringLiteral("notice %1..%2, button %3..%4")
                                                                .arg(noticeRect.top())
                                                                .arg(noticeRect.bottom())
                                                                .arg(button.top())
                                                                .arg(button.bottom())));
    }

    void offlineNoticeShowsOnlyForAnOfflineDevice_data()
    {
        QTest::addColumn<QString>("online");
        QTest::addColumn<bool>("shown");
        QTest::newRow("online") << "1" << false;
        QTest::newRow("offline") << "0" << true;
        QTest::newRow("empty field") << "" << true;
    }
    void offlineNoticeShowsOnlyForAnOfflineDevice()
    {
        QFETCH(QString, online);
        QFETCH(bool, shown);
        QStringList fields = fullRecord("1", "AA:BB", "1", "35");
        fields[DeviceField::online] = online;
        _f.open(fields);
        auto* notice = _f.child<QLabel>("offlineNotice");
        QVERIFY(notice);
        QCOMPARE(notice->isVisible(), shown);
        if (shown) {
            QVERIFY(notice->text().contains(QStringLiteral("오프라인")));
            // Near the top: above every card, in view without scrolling.
            const int noticeTop = notice->mapTo(_f.page, QPoint(0, 0)).y();
            QVERIFY(noticeTop < _f.child<QWidget>("wifiCard")->mapTo(_f.page, QPoint(0, 0)).y());
            QVERIFY(noticeTop + notice->height() <= _f.page->height());
            QVERIFY(notice->width() >= _f.page->width() / 2);
        }
        // The save runs as for any device: the same messages, the same notice.
        QTest::mouseClick(_f.saveButton(), Qt::LeftButton);
        QTRY_VERIFY(savedSettings(_f.result));
        QCOMPARE(_broker->packets(MqttPacket::Publish).size(), 4);
        QCOMPARE(_f.noticeText(), QStringLiteral("설정이 적용되었습니다."));
    }

    void longTextsEndInAnEllipsis()
    {
        // 300 characters from the zone, Hangul, emoji with joiners and combining marks mixed, and a long MAC.
        QString nickname;
        const QStringList pieces{QStringLiteral("가"), QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467"),
                                 QStringLiteral("e\u0301"), QStringLiteral("x")};
        for (int i = 0; graphemes::count(nickname) < 300; ++i)
            nickname += pieces.at(i % pieces.size());
        const QString mac = QString(200, QLatin1Char('M'));
        _f.open(fullRecord("1", mac, "1", "35", nickname));
        const int width = _f.shell->width();
        auto* title = qobject_cast<ElidingLabel*>(_f.nicknameLabel());
        QVERIFY(title);
        QCOMPARE(title->text(), nickname);
        QVERIFY(title->isElided());
        const QString shown = title->shownText();
        QVERIFY(shown.endsWith(QChar(0x2026)));
        const QString kept = shown.chopped(1);
        QVERIFY(!kept.isEmpty());
        QVERIFY(nickname.startsWith(kept));
        // Cut between letters: the kept part is whole user-perceived characters of the nickname.
        QCOMPARE(graphemes::left(nickname, graphemes::count(kept)), kept);
        // It fits, and so do the edit button and the window.
        QVERIFY(title->fontMetrics().horizontalAdvance(shown) <= title->contentsRect().width());
        auto* edit = _f.child<QToolButton>("editNicknameButton");
        QVERIFY(edit->isVisible());
        QVERIFY(edit->mapTo(_f.page, QPoint(edit->width(), 0)).x() <= _f.page->width());
        QCOMPARE(_f.shell->width(), width);
        auto* macLabel = qobject_cast<ElidingLabel*>(_f.child<QLabel>("macLabel"));
        QVERIFY(macLabel && macLabel->isElided());
        QVERIFY(macLabel->shownText().endsWith(QChar(0x2026)));
        // A short title is shown whole.
        _f.applyNickname(QStringLiteral("거실"));
        QTRY_COMPARE(title->text(), QStringLiteral("거실"));
        QVERIFY(!title->isElided());
        QCOMPARE(title->shownText(), QStringLiteral("거실"));
    }

    void connectionGoneAfterConnackIsNotConnected()
    {
        // The broker accepts and closes at once: the connect completes, but the connection is no longer connected.
        _broker->onPacket = [this](int c, const MqttPacket& packet) {
            if (packet.type == MqttPacket::Connect)
                _broker->close(c);
        };
        _f.open(fullRecord("1", "AA:BB"));
        QTest::mouseClick(_f.saveButton(), Qt::LeftButton);
        QTRY_VERIFY(!_f.page->isSaving());
        // Either report is a failure the operator sees; nothing was sent and the page stays.
        const QString notice = _f.noticeText();
        QVERIFY2(notice == QStringLiteral("MQTT 연결 실패") || notice.startsWith(QStringLiteral("전송 중 오류 발생: ")),
                 qPrintable(notice));
        QVERIFY(_broker->packets(MqttPacket::Publish).isEmpty());
        QVERIFY(!_f.result->has_value());
    }

    void nonAsciiMacFailsThePublish()
    {
        _f.open(fullRecord("1", QStringLiteral("AA:BB:조이")));
        QTest::mouseClick(_f.saveButton(), Qt::LeftButton);
        QTRY_VERIFY(!_f.page->isSaving());
        QVERIFY2(_f.noticeText().startsWith(QStringLiteral("전송 중 오류 발생: ")), qPrintable(_f.noticeText()));
        QVERIFY(_broker->packets(MqttPacket::Publish).isEmpty());
        QCOMPARE(_broker->connectionCount(), 1);
        QTRY_VERIFY(_broker->allClosed());
        QVERIFY(!_f.result->has_value());
    }

    void brokerClosingAfterTwoMessagesKeepsThemSent()
    {
        _broker->onPacket = [this](int c, const MqttPacket& packet) {
            if (packet.type == MqttPacket::Publish && _broker->packets(MqttPacket::Publish).size() == 2)
                _broker->close(c);
        };
        _f.open(fullRecord("3", "AA:BB", "1", "35", "거실"));
        _f.applyNickname(QStringLiteral("안방"));
        QTRY_COMPARE(_f.page->nickname(), QStringLiteral("안방"));
        QTest::mouseClick(_f.saveButton(), Qt::LeftButton);
        QTRY_VERIFY(!_f.page->isSaving());
        QVERIFY2(_f.noticeText().startsWith(QStringLiteral("전송 중 오류 발생: ")), qPrintable(_f.noticeText()));
        QCOMPARE(_broker->packets(MqttPacket::Publish).size(), 2);
        QCOMPARE(_f.record->nickname(), QStringLiteral("거실"));
        QCOMPARE(_f.page->initialNickname(), QStringLiteral("거실"));
    }

    void heldPubacksNeverShowSuccess_data()
    {
        QTest::addColumn<QList<int>>("acknowledged"); // which of the five messages the broker acknowledges
        QTest::newRow("every packet held") << QList<int>{};
        QTest::newRow("all but the nickname") << QList<int>{0, 1, 2, 3};
    }
    void heldPubacksNeverShowSuccess()
    {
        // A peer that takes the CONNECT and then holds what follows: the messages leave, the broker does not confirm
        // them all, so the save is not done. The page says why in our words and stays, with its edits.
        QFETCH(QList<int>, acknowledged);
        _broker->script.ackPublish = false;
        _broker->onPacket = [this, acknowledged](int c, const MqttPacket& packet) {
            if (packet.type == MqttPacket::Publish &&
                acknowledged.contains(int(_broker->packets(MqttPacket::Publish).size()) - 1))
                _broker->send(c, FakeBroker::puback(packet.packetId()));
        };
        ZoneTimings timings;
        timings.ackLimit = std::chrono::milliseconds(300);
        _f.session->setTimings(timings);
        _f.open(fullRecord("1", "AA:BB", "1", "35", "거실"));
        _f.applyNickname(QStringLiteral("안방"));
        QTRY_COMPARE(_f.page->nickname(), QStringLiteral("안방"));
        const int shownBefore = _f.shell->noticesShown();
        QTest::mouseClick(_f.saveButton(), Qt::LeftButton);
        QVERIFY(_f.page->isSaving());

        QTRY_COMPARE(_broker->packets(MqttPacket::Publish).size(), 5);
        QTRY_VERIFY(_broker->allClosedByPeer());
        QTRY_VERIFY(!_f.page->isSaving());
        // One notice only, and it is the failure: the success never showed, not even for a moment.
        QCOMPARE(_f.shell->noticesShown(), shownBefore + 1);
        QCOMPARE(_f.noticeText(), QStringLiteral("전송 중 오류 발생: 서버가 메시지 수신을 확인하지 않았습니다"));
        QVERIFY(!_console.filter(QStringLiteral("Settings save error: ")).isEmpty());
        // Nothing finished the page: it is on top, with its edits and a save button to try again.
        QVERIFY(_f.page);
        QCOMPARE(_f.stack()->top(), _f.page.data());
        QVERIFY(_f.page->isVisible());
        QVERIFY(!_f.result->has_value());
        QCOMPARE(_f.saveButton()->text(), QStringLiteral("저 장"));
        QVERIFY(_f.saveButton()->isEnabled());
        QCOMPARE(_f.page->nickname(), QStringLiteral("안방"));
        QCOMPARE(_f.page->initialNickname(), QStringLiteral("거실"));
        QCOMPARE(_f.record->nickname(), QStringLiteral("거실"));
    }

    void pageClosedMidRunFinishesSilently()
    {
        // Leave the page as soon as the first message is on the wire: the rest still goes, the record still takes
        // the nickname, but no notice shows and the list is neither closed nor told to reload.
        bool left = false;
        _broker->onPacket = [this, &left](int, const MqttPacket& packet) {
            if (packet.type == MqttPacket::Publish && !left) {
                left = true;
                QTimer::singleShot(0, _f.page, [this] { QTest::keyClick(_f.page, Qt::Key_Escape); });
            }
        };
        _f.open(fullRecord("1", "AA:BB", "1", "35", " 거실"));
        QTest::mouseClick(_f.saveButton(), Qt::LeftButton);
        QTRY_VERIFY(_f.result->has_value());
        QVERIFY(!_f.result->value().isValid());
        QTRY_VERIFY(!_f.page);
        QTRY_VERIFY(_broker->allClosedByPeer());
        QCOMPARE(_broker->packets(MqttPacket::Publish).size(), 5);
        QCOMPARE(QString::fromLatin1(_broker->packets(MqttPacket::Publish).last().payload()),
                 QStringLiteral("DB_SET/hopmat_vexa/AA:BB/nickname/%EA%B1%B0%EC%8B%A4"));
        QTRY_COMPARE(_f.record->nickname(), QStringLiteral("거실"));
        // The run holds the record until it has ended, page part included.
        QTRY_COMPARE(_f.record.use_count(), 1);
        QCOMPARE(_f.shell->noticesShown(), 0);
        QCOMPARE(_f.stack()->depth(), 1);
        QCOMPARE(_f.stack()->top(), _f.list);
        QVERIFY(_f.list->isVisible());
    }

    void pageClosedDuringTheConnect()
    {
        _broker->script.onConnect = FakeBroker::OnConnect::Silent;
        ZoneTimings timings;
        timings.connackWait = std::chrono::milliseconds(200);
        _f.session->setTimings(timings);
        _f.open(fullRecord("1", "AA:BB"));
        QTest::mouseClick(_f.saveButton(), Qt::LeftButton);
        QTRY_COMPARE(_broker->connectionCount(), 1);
        QTest::keyClick(_f.page, Qt::Key_Escape);
        QTRY_VERIFY(_f.result->has_value());
        QVERIFY(!_f.result->value().isValid());
        QTRY_VERIFY_WITH_TIMEOUT(_broker->connectionCount() == 3 && _broker->allClosed(), 5000);
        // The run holds the record until it has ended, page part included.
        QTRY_VERIFY(!_f.page);
        QTRY_COMPARE(_f.record.use_count(), 1);
        QCOMPARE(_f.shell->noticesShown(), 0);
        QCOMPARE(_f.stack()->top(), _f.list);
    }

    void unsafeMacsNeverReachATopic_data()
    {
        QTest::addColumn<QString>("mac");
        QTest::newRow("+") << "AA+BB";
        QTest::newRow("#") << "AA:BB#";
        QTest::newRow("/") << "AA/BB";
        QTest::newRow("only +") << " + ";
        QTest::newRow("empty") << "";
        QTest::newRow("blanks") << "   ";
    }
    void unsafeMacsNeverReachATopic()
    {
        QFETCH(QString, mac);
        _f.open(fullRecord("1", mac));
        QTest::mouseClick(_f.saveButton(), Qt::LeftButton);
        QTRY_VERIFY(!_f.page->isSaving());
        QVERIFY2(_f.noticeText().startsWith(QStringLiteral("전송 중 오류 발생: ")), qPrintable(_f.noticeText()));
        QVERIFY(_broker->packets(MqttPacket::Publish).isEmpty());
        QVERIFY(!_f.result->has_value());
    }

    void badRecordsOpenAndSave_data()
    {
        QTest::addColumn<int>("fields");
        for (int n : {3, 4, 8, 9, 12, 13, 40})
            QTest::newRow(qPrintable(QStringLiteral("%1 fields").arg(n))) << n;
    }
    void badRecordsOpenAndSave()
    {
        QFETCH(int, fields);
        QStringList record = fullRecord("1", "AA:BB", "2", "45", "거실");
        while (record.size() < fields)
            record << QStringLiteral("extra");
        record = record.mid(0, fields);
        _f.open(record);
        _f.applyNickname(QStringLiteral("새"));
        QTRY_COMPARE(_f.page->nickname(), QStringLiteral("새"));
        QTest::mouseClick(_f.saveButton(), Qt::LeftButton);
        QTRY_VERIFY(savedSettings(_f.result));
        QCOMPARE(_f.record->size(), fields);
        QCOMPARE(_f.record->nickname(), fields > 12 ? QStringLiteral("새") : QString());
        QCOMPARE(_broker->packets(MqttPacket::Publish).size(), 5);
    }

private:
    void expectPasswordNowhere(const QString& password)
    {
        if (password.isEmpty())
            return;
        for (const QString& text : exposedTexts(_f.shell.get()))
            QVERIFY2(!text.contains(password), qPrintable(text.left(40)));
        QVERIFY(!_f.shell->notice()->text().contains(password));
    }

    joyra::test::PageFixture _f;
    std::unique_ptr<FakeBroker> _broker;
    QStringList _console;
};

QTEST_MAIN(TestEditDeviceScreen)
#include "tst_editdevicescreen.moc"
