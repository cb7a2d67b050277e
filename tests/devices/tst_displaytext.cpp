// Texts from the zone server on the device list: direction controls neither show nor take part in the search, and a
// text too long for its card ends in "…".
#include "devices/DeviceCardDelegate.h"
#include "devices/DeviceListModel.h"
#include "protocol/DisplayText.h"
#include "protocol/ZoneProtocol.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QStyleOptionViewItem>
#include <QTest>

using namespace joyra;

namespace {

// One record of 16 fields with the given group, nickname, group note and memo.
QString record(const QString& group, const QString& mac, const QString& nickname, const QString& memo = QString())
{
    // A value's place in this list is its field number, counted from 0: group 0, MAC 2, nickname
    // 12, memo 14. The fields are joined with "/", so an argument that holds a "/" would push the
    // later values into the wrong fields.
    return QStringList{group,
                       QStringLiteral("1"),
                       mac,
                       QStringLiteral("fw 1.4"),
                       QStringLiteral("1"),
                       QStringLiteral("ssid"),
                       QStringLiteral("pw"),
                       QStringLiteral("0"),
                       QStringLiteral("50"),
                       QStringLiteral("1"),
                       QString(),
                       QString(),
                       nickname,
                       QString(),
                       memo,
                       QStringLiteral("2.0")}
        .join(QLatin1Char('/'));
}

bool holdsDirectionControl(const QString& text)
{
    // Looking at one QChar at a time is enough here: the controls these tests use lie below
    // U+10000, so each is a single UTF-16 unit and not a surrogate pair.
    return std::any_of(text.cbegin(), text.cend(), [](QChar c) { return isDirectionControl(c.unicode()); });
}

// The card of the model's first row as the list paints it.
QImage paintedCard(DeviceListModel& model, int width = 600)
{
    // The steps build on each other: sizeHint needs the model, the font and the index to give the
    // card's height, and the rectangle made from it sizes both the image and the painting.
    DeviceCardDelegate delegate;
    delegate.setModel(&model);
    QStyleOptionViewItem option;
    option.font = QApplication::font();
    const QModelIndex index = model.index(0);
    option.rect = QRect(QPoint(0, 0), QSize(width, delegate.sizeHint(option, index).height()));
    QImage image(option.rect.size(), QImage::Format_ARGB32_Premultiplied);
    // A new QImage has uninitialised pixels. Without the fill, two pictures of the same card could
    // differ wherever the delegate paints nothing, and comparing them with == would mean nothing.
    image.fill(Qt::white);
    QPainter painter(&image);
    delegate.paint(&painter, option, index);
    // Painting ends before the image is returned, so no painter is still active on it when it is
    // handed over.
    painter.end();
    return image;
}

QImage paintedCard(const QString& nickname, const QString& memo, bool administrator, int width = 600)
{
    // The texts pass through readDeviceList as a server reply would, so what is painted has taken
    // the way from the wire to the card. The one record makes row 0 its card. The model may go at
    // the end, because the image keeps its own pixels.
    DeviceListModel model;
    model.setRecords(readDeviceList(record(QStringLiteral("1층"), QStringLiteral("AA:BB:CC:DD:EE:01"), nickname, memo)),
                     administrator);
    return paintedCard(model, width);
}

} // namespace

class TestDisplayText : public QObject
{
    Q_OBJECT
private slots:
    void removesOnlyDirectionControls_data();
    void removesOnlyDirectionControls();
    void cardRolesHoldNoDirectionControl();
    void searchComparesTheShownText_data();
    void searchComparesTheShownText();
    void cardPaintsTheShownText_data();
    void cardPaintsTheShownText();
    void longLabelEndsInEllipsis();
};

void TestDisplayText::removesOnlyDirectionControls_data()
{
    QTest::addColumn<QString>("received");
    QTest::addColumn<QString>("shown");
    QTest::newRow("plain text") << QStringLiteral("점프 매트 01") << QStringLiteral("점프 매트 01");
    QTest::newRow("right-to-left override") << QStringLiteral("\u202eevil") << QStringLiteral("evil");
    QTest::newRow("every embedding and override")
        << QStringLiteral("\u202aa\u202bb\u202cc\u202dd\u202ee") << QStringLiteral("abcde");
    QTest::newRow("isolates") << QStringLiteral("\u2066a\u2067b\u2068c\u2069") << QStringLiteral("abc");
    QTest::newRow("marks") << QStringLiteral("a\u200eb\u200fc\u061cd") << QStringLiteral("abcd");
    // QString() is null, but Qt compares a null string equal to an empty one, so the row passes
    // whichever of the two displayText returns.
    QTest::newRow("nothing but controls") << QStringLiteral("\u202e\u2066\u200f") << QString();
    // Their neighbours stay: joiners make emoji and Hangul, and right-to-left letters are text.
    QTest::newRow("joiners and right-to-left letters stay")
        << QStringLiteral("\U0001F469\u200d\U0001F467 \u05e9\u05dc\u05d5\u05dd \u200b\u2060")
        << QStringLiteral("\U0001F469\u200d\U0001F467 \u05e9\u05dc\u05d5\u05dd \u200b\u2060");
}

void TestDisplayText::removesOnlyDirectionControls()
{
    QFETCH(QString, received);
    QFETCH(QString, shown);
    QCOMPARE(displayText(received), shown);
}

void TestDisplayText::cardRolesHoldNoDirectionControl()
{
    DeviceListModel model;
    // Group, MAC and nickname carry a control each, so the checks below show that cleaning is not
    // limited to the nickname. The group note is empty, which leaves the heading with one line.
    const QString reply =
        record(QStringLiteral("\u202e층1"), QStringLiteral("AA:BB:\u2066CC:DD:EE:01"), QStringLiteral("\u202eevil"));
    model.setRecords(readDeviceList(reply), false);
    const QModelIndex card = model.index(0);
    QCOMPARE(card.data(Qt::DisplayRole).toString(), QStringLiteral("evil"));
    QCOMPARE(card.data(DeviceListModel::LabelRole).toString(), QStringLiteral("evil"));
    QCOMPARE(card.data(DeviceListModel::MacRole).toString(), QStringLiteral("AA:BB:CC:DD:EE:01"));
    QCOMPARE(card.data(DeviceListModel::HeadingLinesRole).toStringList(), QStringList{QStringLiteral("층1")});
    QCOMPARE(card.data(DeviceListModel::HeadingRole).toString(), QStringLiteral("층1"));
    QVERIFY(!holdsDirectionControl(card.data(Qt::AccessibleTextRole).toString()));
    // The record itself stays as received: a save compares and sends what the zone holds.
    QCOMPARE(model.recordAt(0)->nickname(), QStringLiteral("\u202eevil"));
}

void TestDisplayText::searchComparesTheShownText_data()
{
    QTest::addColumn<QString>("nickname");
    QTest::addColumn<QString>("query");
    QTest::addColumn<bool>("found");
    QTest::newRow("override: the shown word") << QStringLiteral("\u202eevil") << QStringLiteral("evil") << true;
    // Drawn under the override, "evil" would read "live". The search goes by the order of the
    // letters in the text, so the word a reader would have seen must not be found.
    QTest::newRow("override: the word it looked like")
        << QStringLiteral("\u202eevil") << QStringLiteral("live") << false;
    QTest::newRow("a mark inside a word") << QStringLiteral("ev\u200eil") << QStringLiteral("evil") << true;
    QTest::newRow("an isolate inside Hangul") << QStringLiteral("점\u2068프") << QStringLiteral("점프") << true;
    // ㅈ and ㅍ are the first consonants of 점 and 프. They are neighbours for the search only once
    // the isolate between the syllables is gone.
    QTest::newRow("initials across an isolate") << QStringLiteral("점\u2068프") << QStringLiteral("ㅈㅍ") << true;
    QTest::newRow("a control in the typed word") << QStringLiteral("evil") << QStringLiteral("e\u202evil") << true;
}

void TestDisplayText::searchComparesTheShownText()
{
    QFETCH(QString, nickname);
    QFETCH(QString, query);
    QFETCH(bool, found);
    DeviceListModel model;
    // The second device, "other", matches none of the queries. A filter that let everything
    // through would count 2 and one that dropped everything 0, so the expected 1 also shows that
    // the filter did its work.
    model.setRecords(
        readDeviceList(record(QStringLiteral("1층"), QStringLiteral("AA:BB:CC:DD:EE:01"), nickname) + QLatin1Char('|') +
                       record(QStringLiteral("1층"), QStringLiteral("AA:BB:CC:DD:EE:02"), QStringLiteral("other"))),
        false);
    model.setFilter(query, false);
    QCOMPARE(model.shownDeviceCount(), found ? 1 : 0);
    if (found)
        QCOMPARE(model.recordAt(0)->mac(), QStringLiteral("AA:BB:CC:DD:EE:01"));
}

void TestDisplayText::cardPaintsTheShownText_data()
{
    QTest::addColumn<bool>("administrator");
    QTest::newRow("operator") << false;
    QTest::newRow("administrator, with the memo") << true;
}

void TestDisplayText::cardPaintsTheShownText()
{
    QFETCH(bool, administrator);
    // The three cards differ only in their texts, and the third has both texts spelled backwards:
    // "evil pad" becomes "dap live". If an override still worked while painting, the first card
    // would resemble the third instead of the second.
    const QImage hostile =
        paintedCard(QStringLiteral("\u202eevil pad"), QStringLiteral("\u202e점검 완료 memo"), administrator);
    const QImage plain = paintedCard(QStringLiteral("evil pad"), QStringLiteral("점검 완료 memo"), administrator);
    const QImage reversed = paintedCard(QStringLiteral("dap live"), QStringLiteral("omem 료완 검점"), administrator);
    QCOMPARE(hostile, plain);
    // The comparison can tell the two orders apart.
    QVERIFY(hostile != reversed);
}

void TestDisplayText::longLabelEndsInEllipsis()
{
    // A card too narrow for the nickname shows its beginning and "…": the same picture as a nickname that has the
    // ellipsis where the card's label is cut, and another than one cut without it.
    const QString nickname = QString(300, QLatin1Char('W'));
    const QImage narrow = paintedCard(nickname, QString(), false, 400);
    bool matched = false;
    // How many letters fit depends on the font, so the place of the cut is searched for and not
    // computed. Each candidate is painted at the same 400 pixels with 1 to 59 letters and the
    // ellipsis, and the first equal picture ends the loop.
    for (int kept = 1; kept < 60 && !matched; ++kept) {
        if (paintedCard(QString(kept, QLatin1Char('W')) + QChar(0x2026), QString(), false, 400) == narrow)
            matched = true;
    }
    QVERIFY2(matched, "the cut label is not the nickname's beginning followed by an ellipsis");
}

// The macro creates the QApplication before the first slot runs; QApplication::font() and the text
// painting depend on it.
QTEST_MAIN(TestDisplayText)
#include "tst_displaytext.moc"
