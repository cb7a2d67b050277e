#include "devices/DeviceCardDelegate.h"
#include "devices/DeviceListModel.h"
#include "devices/DeviceListView.h"
#include "devices/DeviceRemarkField.h"
#include "messaging/Exchanges.h"
#include "protocol/ZoneProtocol.h"
#include "ui/Spinner.h"
#include "ui/Theme.h"
#include "zone/DeviceSelection.h"

#include <QAccessible>
#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QScroller>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

using namespace joyra;
using namespace std::chrono_literals;

namespace {

// Builds one device entry of a reply: sixteen fields joined by slashes, with the nickname at index
// 12 and the memo at index 14. The order is what the parser relies on, so a new field has to go in
// at its proper place. An argument must hold neither a slash nor a bar, since the first would
// shift the later fields and the second would split the entry in two.
QString record(const QString& group, const QString& type, const QString& mac, const QString& memo = {},
               const QString& nickname = {}, const QString& online = QStringLiteral("1"))
{
    return QStringList{group,
                       type,
                       mac,
                       QStringLiteral("info"),
                       QStringLiteral("1"),
                       QStringLiteral("s"),
                       QStringLiteral("p"),
                       QStringLiteral("0"),
                       QStringLiteral("50"),
                       online,
                       QStringLiteral("x"),
                       QStringLiteral("y"),
                       nickname,
                       QStringLiteral("note"),
                       memo,
                       QStringLiteral("2.0")}
        .join(QLatin1Char('/'));
}

// Four rows: a card, a heading without a card (type 4), an empty row, and a second card.
QString mixedReply()
{
    // The tests count on these positions: rows 0 and 3 are the only cards, so moving down from row
    // 0 has to land on row 3. The memo of row 0 is stored with a blank at each end, which makes it
    // differ from its trimmed form before anyone types.
    return QStringList{
        record(QStringLiteral("1층"), QStringLiteral("1"), QStringLiteral("AA:01"), QStringLiteral(" 저장된 메모 ")),
        record(QStringLiteral("2층"), QStringLiteral("4"), QStringLiteral("AA:02")), QString(),
        record(QStringLiteral("2층"), QStringLiteral("2"), QStringLiteral("AA:03"), QStringLiteral("둘째"))}
        .join(QLatin1Char('|'));
}

// Every row made here is a card, because the type runs through 1, 2 and 3 and never reaches 4; row
// numbers and card numbers are therefore the same. Groups change every ten rows. For i = 39 the
// entry gets group "구역 3", type 1 and MAC "AA:0039". The memos are empty.
QString manyCards(int count)
{
    QStringList records;
    for (int i = 0; i < count; ++i) {
        records << record(QStringLiteral("구역 %1").arg(i / 10), QString::number(i % 3 + 1),
                          QStringLiteral("AA:%1").arg(i, 4, 10, QLatin1Char('0')));
    }
    return records.join(QLatin1Char('|'));
}

// The pointer on the list's viewport: the mouse's left button, or one finger on a touch screen.
enum class Input
{
    Mouse,
    Touch,
};

// The test's touch screen, registered once.
QPointingDevice* touchScreen()
{
    // The static keeps one device for the whole run. Press, move and release must name the same
    // device to count as one finger's gesture, and a new device on each call would tear them
    // apart.
    static QPointingDevice* const device = QTest::createTouchDevice();
    return device;
}

// Types the text as keystrokes, Hangul included, as an input method hands over finished characters.
void typeText(QWidget* widget, const QString& text)
{
    // Sends one key event for each UTF-16 unit. That suits the Hangul and ASCII typed in these
    // tests; a character outside the basic plane, such as an emoji, would arrive as two halves.
    for (const QChar c : text)
        QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

} // namespace

// Lets the enum travel through a QVariant, which is how QTest keeps the values of a data column.
// The macro specialises a template in the global namespace, so it has to stand outside the unnamed
// namespace above.
Q_DECLARE_METATYPE(Input)

class TestDeviceListView : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    // QtTest calls init() and cleanup() around every test function and, for data-driven ones,
    // around every data row, so no row sees the edits, scroll position or refresh state of the one
    // before.
    void init();
    void cleanup();

    void takesFocusWhenShown();
    void rowsSpanTheViewportWidth();
    void clickOpensOnlyCards_data();
    void clickOpensOnlyCards();
    void keyboardMovesOverCardsAndOpens();
    void pageKeysMoveByAPage();

    void memoFieldOnlyForAdministrator_data();
    void memoFieldOnlyForAdministrator();
    void leavingMemoSubmitsChangedTrimmedText_data();
    void leavingMemoSubmitsChangedTrimmedText();
    void clickOnAnotherMemoSubmitsTheFirst();
    void tabReachesMemoOfCardOutOfSight();
    void enterInsertsLineBreak();
    void memoTextOutlivesItsEditor();
    void reloadDropsUnsubmittedEdit();
    void mouseDragInMemoSelectsText();
    void tabGoesFromMemoToMemo();
    void memoGrowsToShowItsLines();
    void failedMemoStaysMarkedWithARetry();
    void savedMemoSaysSoOnItsCardForAMoment();

    void longTextsStayInsideTheCard_data();
    void longTextsStayInsideTheCard();
    void cardsHaveAccessibleNames();

    void pullToRefresh_data();
    void pullToRefresh();
    void noSecondRefreshWhileRefreshing();

private:
    void make(const QString& reply, bool administrator);
    QPoint cardPoint(int row) const;
    QPoint memoPoint(int row) const;
    DeviceRemarkField* openField() const;
    void press(Input input, QPoint position);
    void move(Input input, QPoint position);
    void release(Input input, QPoint position);
    // Presses on the point and drags it down by `distance` in steps, without letting go.
    void pull(QPoint from, int distance, Input input = Input::Mouse);

    // Owns the view and the outside button as child widgets. The two raw pointers below are
    // therefore valid only between init() and cleanup().
    std::unique_ptr<QWidget> _window;
    DeviceListView* _view = nullptr;
    QPushButton* _outside = nullptr;
    // Not a child of the window: the view only refers to it, so it has to outlive the view. The
    // test functions also read it directly to compare records and memo texts with what the signals
    // carried.
    std::unique_ptr<DeviceListModel> _model;
};

void TestDeviceListView::initTestCase()
{
    // Applied once, before init() builds the first widget, so that every view in the run is
    // created and measured under the same theme.
    theme::applyTheme();
}

void TestDeviceListView::init()
{
    _model = std::make_unique<DeviceListModel>();
    _window = std::make_unique<QWidget>();
    auto* layout = new QVBoxLayout(_window.get());
    // The view is created before the button, which also puts it first in Qt's default tab order.
    // The tests that press Tab to get past the list rely on the button being next.
    _view = new DeviceListView(_window.get());
    _outside = new QPushButton(QStringLiteral("outside"), _window.get());
    _outside->setObjectName(QStringLiteral("outsideButton"));
    // Makes the button take focus from a click as well as from Tab, whatever the platform's
    // default for push buttons. Clicking it is how many tests leave a memo field; without focus
    // moving there, the field would not notice.
    _outside->setFocusPolicy(Qt::StrongFocus);
    layout->addWidget(_view);
    layout->addWidget(_outside);
    _view->setModel(_model.get());
    _window->resize(480, 640);
}

void TestDeviceListView::cleanup()
{
    // The window goes first because it takes the view with it; the model may only go once no view
    // refers to it.
    _window.reset();
    _model.reset();
}

void TestDeviceListView::make(const QString& reply, bool administrator)
{
    // The records are set before the window shows, so that the view already has cards when it
    // becomes active. The two waits matter to every later check: key events and
    // QApplication::focusWidget() mean little until the window is active and the list has the
    // keyboard.
    _model->setRecords(readDeviceList(reply), administrator);
    _window->show();
    QVERIFY(QTest::qWaitForWindowActive(_window.get()));
    QTRY_VERIFY(_view->hasFocus());
}

QPoint TestDeviceListView::cardPoint(int row) const
{
    // visualRect() answers in viewport coordinates, so the point fits the viewport as event
    // target. It also follows the scroll position: ask for the point again after a scroll or a
    // pull instead of keeping an old one.
    QStyleOptionViewItem option;
    option.initFrom(_view);
    option.rect = _view->visualRect(_model->index(row, 0));
    const QRect card = _view->cardDelegate()->cardRect(option, _model->index(row, 0));
    // Left of the text column, on the picture: inside the card and clear of the memo field.
    return QPoint(card.left() + theme::cardPadding + 10, card.top() + theme::cardPadding + 10);
}

QPoint TestDeviceListView::memoPoint(int row) const
{
    // Takes the place from the delegate, not from an editor, so it works for a card whose memo
    // field has not been opened yet. A click there is what opens it.
    QStyleOptionViewItem option;
    option.initFrom(_view);
    option.rect = _view->visualRect(_model->index(row, 0));
    return _view->cardDelegate()->memoRect(option, _model->index(row, 0)).center();
}

DeviceRemarkField* TestDeviceListView::openField() const
{
    // Looks at visibility because a field that was just closed can still exist as a child until Qt
    // gets round to deleting it. The answer is null when no memo is being edited, so tests wait
    // for or verify a field before they use it.
    for (DeviceRemarkField* field : _view->findChildren<DeviceRemarkField*>()) {
        if (field->isVisible())
            return field;
    }
    return nullptr;
}

void TestDeviceListView::press(Input input, QPoint position)
{
    if (input == Input::Mouse) {
        QTest::mousePress(_view->viewport(), Qt::LeftButton, {}, position);
        return;
    }
    // The touch goes to the window, as it would from a real screen, so the position is mapped from
    // the viewport first. The temporary event sequence sends its event when it is destroyed at the
    // end of the statement. Press, move and release all use touch id 0, which makes them one
    // finger.
    QTest::touchEvent(_window.get(), touchScreen()).press(0, _view->viewport()->mapTo(_window.get(), position));
}

void TestDeviceListView::move(Input input, QPoint position)
{
    if (input == Input::Mouse) {
        QTest::mouseMove(_view->viewport(), position);
        return;
    }
    QTest::touchEvent(_window.get(), touchScreen()).move(0, _view->viewport()->mapTo(_window.get(), position));
}

// Callers pass the point where the last move ended, so that letting go adds no further movement to
// the gesture.
void TestDeviceListView::release(Input input, QPoint position)
{
    if (input == Input::Mouse) {
        QTest::mouseRelease(_view->viewport(), Qt::LeftButton, {}, position);
        return;
    }
    QTest::touchEvent(_window.get(), touchScreen()).release(0, _view->viewport()->mapTo(_window.get(), position));
}

void TestDeviceListView::pull(QPoint from, int distance, Input input)
{
    press(input, from);
    const int steps = 12;
    // The drag goes in small steps because the scroller has to see movement to recognise it as a
    // drag. Multiplying before dividing makes the last step exact: a distance of 100 moves to 8,
    // 16, 25 and so on up to 100, while 100 / 12 taken first would end at 96.
    for (int i = 1; i <= steps; ++i)
        move(input, from + QPoint(0, distance * i / steps));
}

void TestDeviceListView::takesFocusWhenShown()
{
    make(mixedReply(), false);
    QCOMPARE(QApplication::focusWidget(), _view);
    // make() has already waited for the focus; what this adds is that a first card is current
    // without any key press, so that arrow keys and Enter have a starting point.
    QCOMPARE(_view->currentIndex().row(), 0);
}

void TestDeviceListView::rowsSpanTheViewportWidth()
{
    // Forty cards are more than the window can show, so row 39 stands for a row out of sight,
    // whose width has to follow a resize just like that of row 0.
    make(manyCards(40), true);
    // A narrow, a middling and a wide window. The expected values below come from the view and not
    // from these numbers, because the layout's margins make the view narrower than its window.
    for (int width : {200, 480, 1200}) {
        _window->resize(width, 640);
        QTRY_COMPARE(_view->visualRect(_model->index(0, 0)).width(), _view->viewport()->width());
        QCOMPARE(_view->visualRect(_model->index(39, 0)).width(), _view->viewport()->width());
        QCOMPARE(_view->horizontalScrollBar()->maximum(), 0);
        // The card keeps the page margin on both sides of the list's column, which is centred in a wide window.
        QStyleOptionViewItem option;
        option.initFrom(_view);
        option.rect = _view->visualRect(_model->index(0, 0));
        option.widget = _view;
        const QRect inColumn = _view->cardDelegate()->cardRect(option, _model->index(0, 0));
        // In a narrow list the column is the whole list; in a wide one it stops growing at its
        // fixed width. It is worked out from the view's width and not the viewport's, which a
        // vertical scroll bar can make narrower.
        const int column = std::min(_view->width(), theme::listColumnWidth);
        const QString where = QStringLiteral("card %1..%2 in row %3..%4 of a %5 list")
                                  .arg(inColumn.left())
                                  .arg(inColumn.right())
                                  .arg(option.rect.left())
                                  .arg(option.rect.right())
                                  .arg(_view->width());
        QVERIFY2(inColumn.width() <= column - 2 * theme::pageMargin, qPrintable(where));
        QVERIFY2(inColumn.right() <= option.rect.right() - theme::pageMargin, qPrintable(where));
        // Half of what the column leaves free lies to its left, then comes the page margin. Were
        // the column 600 wide in a list of 1000, the card would start 200 plus the margin from the
        // row's left edge. In a narrow list the first part is 0.
        QCOMPARE(inColumn.left(), option.rect.left() + (_view->width() - column) / 2 + theme::pageMargin);
        if (_view->width() >= theme::listColumnWidth + 2 * theme::pageMargin)
            QCOMPARE(inColumn.width(), theme::listColumnWidth - 2 * theme::pageMargin);
    }
}

void TestDeviceListView::clickOpensOnlyCards_data()
{
    // The "where" column names a spot that the test turns into a point once the view is laid out;
    // data rows are made before that and cannot hold coordinates. Row -1 goes with "below", which
    // takes its place from row 3 and does not look at the row column.
    QTest::addColumn<bool>("administrator");
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("where");
    QTest::addColumn<bool>("opens");

    for (bool administrator : {false, true}) {
        const QByteArray mode = administrator ? "administrator: " : "operator: ";
        QTest::newRow(mode + "first card") << administrator << 0 << QStringLiteral("card") << true;
        QTest::newRow(mode + "second card") << administrator << 3 << QStringLiteral("card") << true;
        QTest::newRow(mode + "its label") << administrator << 3 << QStringLiteral("label") << true;
        QTest::newRow(mode + "heading above a card") << administrator << 0 << QStringLiteral("heading") << false;
        QTest::newRow(mode + "heading without a card") << administrator << 1 << QStringLiteral("heading") << false;
        QTest::newRow(mode + "below the last card") << administrator << -1 << QStringLiteral("below") << false;
    }
    // Only in administrator mode, since an operator's list opens no memo field.
    QTest::newRow("administrator: memo field") << true << 0 << QStringLiteral("memo") << false;
}

void TestDeviceListView::clickOpensOnlyCards()
{
    QFETCH(bool, administrator);
    QFETCH(int, row);
    QFETCH(QString, where);
    QFETCH(bool, opens);

    make(mixedReply(), administrator);
    QSignalSpy opened(_view, &DeviceListView::deviceOpened);
    QPoint point;
    if (where == u"card") {
        point = cardPoint(row);
    } else if (where == u"label") {
        QStyleOptionViewItem option;
        option.initFrom(_view);
        option.rect = _view->visualRect(_model->index(row, 0));
        const QRect card = _view->cardDelegate()->cardRect(option, _model->index(row, 0));
        // Halfway across the card and just under its top padding, which is on the label's line and
        // so a different part of the card from the picture that cardPoint() hits.
        point = QPoint(card.center().x(), card.top() + theme::cardPadding + 6);
    } else if (where == u"heading") {
        // A heading is painted at the top of its row's rectangle, above the card if there is one.
        // The point is therefore inside a row that may well have a device, and still must not open
        // it.
        point = _view->visualRect(_model->index(row, 0)).topLeft() + QPoint(40, theme::headingTopGap + 4);
    } else if (where == u"memo") {
        point = memoPoint(row);
    } else {
        point = QPoint(100, _view->visualRect(_model->index(3, 0)).bottom() + 20);
    }
    QTest::mouseClick(_view->viewport(), Qt::LeftButton, {}, point);
    if (opens) {
        QTRY_COMPARE(opened.size(), 1);
        // The record itself, not a copy: the settings page writes back into it.
        QCOMPARE(opened.at(0).at(0).value<std::shared_ptr<DeviceRecord>>().get(), _model->recordAt(row).get());
    } else {
        // A count of zero proves something only after the click has been fully handled. Waiting
        // for the scroller to come to rest gives a late opening the time to show up.
        QTRY_COMPARE(QScroller::scroller(_view->viewport())->state(), QScroller::Inactive);
        QCOMPARE(opened.size(), 0);
    }
    // A double click opens nothing more than its first click did.
    opened.clear();
    QTest::mouseDClick(_view->viewport(), Qt::LeftButton, {}, point);
    QTRY_COMPARE(QScroller::scroller(_view->viewport())->state(), QScroller::Inactive);
    QCOMPARE(opened.size(), 0);
}

void TestDeviceListView::keyboardMovesOverCardsAndOpens()
{
    make(mixedReply(), false);
    QSignalSpy opened(_view, &DeviceListView::deviceOpened);
    const auto current = [this] { return _view->currentIndex().row(); };
    QCOMPARE(current(), 0);
    // Rows 1 and 2 hold no card, so one Down goes from 0 straight to 3. At either end the key
    // leaves the current card where it is instead of wrapping round; Home and End likewise stop at
    // cards.
    QTest::keyClick(_view, Qt::Key_Down);
    QCOMPARE(current(), 3);
    QTest::keyClick(_view, Qt::Key_Down);
    QCOMPARE(current(), 3);
    QTest::keyClick(_view, Qt::Key_Up);
    QCOMPARE(current(), 0);
    QTest::keyClick(_view, Qt::Key_Up);
    QCOMPARE(current(), 0);
    QTest::keyClick(_view, Qt::Key_End);
    QCOMPARE(current(), 3);
    QTest::keyClick(_view, Qt::Key_Home);
    QCOMPARE(current(), 0);
    QCOMPARE(opened.size(), 0);

    // The view gets a selection only here, after the plain movement checks. From this point Return
    // opens row 0, Down goes to row 3, Space picks it, and the keypad's Enter opens it, which
    // gives the two openings checked below in that order.
    DeviceSelection selection;
    _view->setSelection(&selection);
    QTest::keyClick(_view, Qt::Key_Return);
    QTest::keyClick(_view, Qt::Key_Down);
    // Space picks the current card for a bulk change; it does not open it.
    QTest::keyClick(_view, Qt::Key_Space);
    QCOMPARE(selection.macs(), QSet<QString>{_model->recordAt(3)->mac()});
    // Qt reports the keypad's Enter as a key of its own together with the keypad modifier. That
    // modifier must not count as one, or this key would be turned away like Ctrl+Return further
    // down.
    QTest::keyClick(_view, Qt::Key_Enter, Qt::KeypadModifier);
    QCOMPARE(opened.size(), 2);
    QCOMPARE(opened.at(0).at(0).value<std::shared_ptr<DeviceRecord>>().get(), _model->recordAt(0).get());
    QCOMPARE(opened.at(1).at(0).value<std::shared_ptr<DeviceRecord>>().get(), _model->recordAt(3).get());
    // With a modifier, Enter is not an opening key.
    QTest::keyClick(_view, Qt::Key_Return, Qt::ControlModifier);
    QCOMPARE(opened.size(), 2);
    QCOMPARE(selection.count(), 1);
}

void TestDeviceListView::pageKeysMoveByAPage()
{
    // With 200 cards two pages down stay well short of the end, so the second PageDown can be seen
    // to move and two PageUps lead back to exactly row 0. How many cards make a page depends on
    // fonts and window height, so no exact number is expected.
    make(manyCards(200), false);
    QCOMPARE(_view->currentIndex().row(), 0);
    QTest::keyClick(_view, Qt::Key_PageDown);
    const int afterOnePage = _view->currentIndex().row();
    // A page is more than one card and the current card stays in view.
    QVERIFY2(afterOnePage > 2, qPrintable(QString::number(afterOnePage)));
    QTRY_VERIFY(_view->viewport()->rect().intersects(_view->visualRect(_view->currentIndex())));
    QTest::keyClick(_view, Qt::Key_PageDown);
    QVERIFY(_view->currentIndex().row() > afterOnePage);
    QTest::keyClick(_view, Qt::Key_PageUp);
    QTest::keyClick(_view, Qt::Key_PageUp);
    QCOMPARE(_view->currentIndex().row(), 0);
    QTest::keyClick(_view, Qt::Key_End);
    QCOMPARE(_view->currentIndex().row(), 199);
    QTRY_COMPARE(_view->verticalScrollBar()->value(), _view->verticalScrollBar()->maximum());
}

void TestDeviceListView::memoFieldOnlyForAdministrator_data()
{
    QTest::addColumn<bool>("administrator");
    QTest::newRow("operator") << false;
    QTest::newRow("administrator") << true;
}

void TestDeviceListView::memoFieldOnlyForAdministrator()
{
    QFETCH(bool, administrator);
    make(mixedReply(), administrator);
    QSignalSpy opened(_view, &DeviceListView::deviceOpened);

    // Tab from the current card: into its memo for the administrator, past the list otherwise.
    QTest::keyClick(_view, Qt::Key_Tab);
    // An operator's part ends here: the Tab has left the list without opening an editor, and
    // nothing that follows applies.
    if (!administrator) {
        QTRY_COMPARE(QApplication::focusWidget(), _outside);
        QVERIFY(!openField());
        return;
    }
    DeviceRemarkField* field = openField();
    QVERIFY(field);
    QTRY_COMPARE(QApplication::focusWidget(), field);
    // The field shows the stored memo as it is, blanks included. Trimming happens when the memo is
    // handed on, not when it is shown.
    QCOMPARE(field->text(), QStringLiteral(" 저장된 메모 "));
    QCOMPARE(field->toPlainText(), field->text());
    QCOMPARE(field->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    QVERIFY(field->placeholderText().isEmpty());
    // The field sits where the card paints its memo box, so nothing moves when it opens.
    QStyleOptionViewItem option;
    // The delegate's rectangle and the field's geometry can be compared directly because both are
    // in viewport coordinates.
    option.initFrom(_view);
    option.rect = _view->visualRect(_model->index(0, 0));
    QCOMPARE(field->geometry(), _view->cardDelegate()->memoRect(option, _model->index(0, 0)));
    // Shift+Tab goes back to the card; Tab from the last card's memo past the list.
    QTest::keyClick(field, Qt::Key_Backtab);
    QTRY_COMPARE(QApplication::focusWidget(), _view);
    QTRY_VERIFY(!openField());
    // End makes row 3, the last card, current. Its memo has no next card to hand Tab on to, so a
    // second Tab has to leave the list for the button.
    QTest::keyClick(_view, Qt::Key_End);
    QTest::keyClick(_view, Qt::Key_Tab);
    QTRY_VERIFY(openField());
    QTest::keyClick(openField(), Qt::Key_Tab);
    QTRY_COMPARE(QApplication::focusWidget(), _outside);
    QTRY_VERIFY(!openField());

    // A click on the second card's memo opens that field, not the device.
    QTest::mouseClick(_view->viewport(), Qt::LeftButton, {}, memoPoint(3));
    QTRY_VERIFY(openField());
    QCOMPARE(openField()->text(), QStringLiteral("둘째"));
    QTRY_COMPARE(QApplication::focusWidget(), openField());
    QCOMPARE(_view->currentIndex().row(), 3);
    QCOMPARE(opened.size(), 0);
}

void TestDeviceListView::leavingMemoSubmitsChangedTrimmedText_data()
{
    // An empty "typed" means that nothing is typed, not that the memo is emptied. In "submitted"
    // an empty list stands for no submission at all, while a list with one empty text stands for
    // one submission that clears the memo; the rows for Escape and for blanks differ in just that.
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("leave");
    QTest::addColumn<QStringList>("submitted");

    // The stored memo is " 저장된 메모 ": its surrounding blanks alone make the first leave send it trimmed.
    QTest::newRow("left at once") << QString() << QStringLiteral("click") << QStringList{"저장된 메모"};
    QTest::newRow("typed, left by a click elsewhere")
        << QStringLiteral("  새 메모  ") << QStringLiteral("click") << QStringList{"새 메모"};
    QTest::newRow("typed, left by Tab") << QStringLiteral("memo 2") << QStringLiteral("tab") << QStringList{"memo 2"};
    QTest::newRow("typed, left by Ctrl+Enter")
        << QStringLiteral("저장 키") << QStringLiteral("ctrl+enter") << QStringList{"저장 키"};
    // Escape gives the edit up: the stored text comes back and nothing is sent, blanks and all.
    QTest::newRow("typed, left by Escape") << QStringLiteral("취소") << QStringLiteral("escape") << QStringList{};
    QTest::newRow("typed blanks only") << QStringLiteral("   ") << QStringLiteral("click") << QStringList{""};
}

void TestDeviceListView::leavingMemoSubmitsChangedTrimmedText()
{
    QFETCH(QString, typed);
    QFETCH(QString, leave);
    QFETCH(QStringList, submitted);

    make(mixedReply(), true);
    QSignalSpy spy(_model.get(), &DeviceListModel::memoSubmitted);
    QSignalSpy opened(_view, &DeviceListView::deviceOpened);
    QTest::mouseClick(_view->viewport(), Qt::LeftButton, {}, memoPoint(0));
    DeviceRemarkField* field = openField();
    QVERIFY(field);
    QTRY_COMPARE(QApplication::focusWidget(), field);
    if (!typed.isEmpty()) {
        field->selectAll();
        typeText(field, typed);
        QCOMPARE(field->text(), typed);
    }
    // Typing alone never submits.
    QCOMPARE(spy.size(), 0);

    if (leave == u"click")
        QTest::mouseClick(_outside, Qt::LeftButton);
    else if (leave == u"tab")
        QTest::keyClick(field, Qt::Key_Tab);
    else if (leave == u"ctrl+enter")
        QTest::keyClick(field, Qt::Key_Return, Qt::ControlModifier);
    else
        QTest::keyClick(field, Qt::Key_Escape);
    QTRY_VERIFY(!openField() || openField() != field);
    if (leave == u"escape") {
        QCOMPARE(_model->memoText(0), QStringLiteral(" 저장된 메모 "));
        QTRY_COMPARE(QApplication::focusWidget(), _view);
    }
    QCOMPARE(spy.size(), submitted.size());
    for (int i = 0; i < spy.size(); ++i) {
        QCOMPARE(spy.at(i).at(0).value<std::shared_ptr<DeviceRecord>>().get(), _model->recordAt(0).get());
        QCOMPARE(spy.at(i).at(1).toString(), submitted.at(i));
    }

    // Coming back and leaving again without a change sends nothing more.
    QTest::mouseClick(_view->viewport(), Qt::LeftButton, {}, memoPoint(0));
    QVERIFY(openField());
    QTRY_COMPARE(QApplication::focusWidget(), openField());
    QTest::mouseClick(_outside, Qt::LeftButton);
    QTRY_VERIFY(!openField());
    // After Escape the stored memo is back, blanks and all, and its first leave sends it trimmed as ever.
    QCOMPARE(spy.size(), leave == u"escape" ? 1 : submitted.size());
    if (leave == u"escape")
        QCOMPARE(spy.last().at(1).toString(), QStringLiteral("저장된 메모"));
    QCOMPARE(opened.size(), 0);
}

void TestDeviceListView::clickOnAnotherMemoSubmitsTheFirst()
{
    make(mixedReply(), true);
    QSignalSpy spy(_model.get(), &DeviceListModel::memoSubmitted);
    QTest::mouseClick(_view->viewport(), Qt::LeftButton, {}, memoPoint(3));
    DeviceRemarkField* first = openField();
    QVERIFY(first);
    QTRY_COMPARE(QApplication::focusWidget(), first);
    first->selectAll();
    typeText(first, QStringLiteral("바뀐 메모"));

    QTest::mouseClick(_view->viewport(), Qt::LeftButton, {}, memoPoint(0));
    QTRY_COMPARE(spy.size(), 1);
    QCOMPARE(spy.at(0).at(0).value<std::shared_ptr<DeviceRecord>>().get(), _model->recordAt(3).get());
    QCOMPARE(spy.at(0).at(1).toString(), QStringLiteral("바뀐 메모"));
    QTRY_VERIFY(openField() && openField() != first);
    QCOMPARE(openField()->text(), QStringLiteral(" 저장된 메모 "));
    QTRY_COMPARE(QApplication::focusWidget(), openField());
    QCOMPARE(_view->currentIndex().row(), 0);
}

void TestDeviceListView::tabReachesMemoOfCardOutOfSight()
{
    make(manyCards(200), true);
    QTest::keyClick(_view, Qt::Key_End);
    QCOMPARE(_view->currentIndex().row(), 199);
    // Scrolls by the bar, which leaves row 199 current while it is out of sight. Tab has to open
    // the memo of the current card, not of one that happens to be visible, and so must bring it
    // into view first; the last check wants the whole field inside the viewport.
    _view->verticalScrollBar()->setValue(0);
    QVERIFY(!_view->viewport()->rect().intersects(_view->visualRect(_model->index(199, 0))));
    QTest::keyClick(_view, Qt::Key_Tab);
    QTRY_VERIFY(openField());
    QTRY_COMPARE(QApplication::focusWidget(), openField());
    QVERIFY(_view->viewport()->rect().contains(openField()->geometry()));
}

void TestDeviceListView::enterInsertsLineBreak()
{
    make(mixedReply(), true);
    QSignalSpy spy(_model.get(), &DeviceListModel::memoSubmitted);
    QSignalSpy opened(_view, &DeviceListView::deviceOpened);
    QTest::mouseClick(_view->viewport(), Qt::LeftButton, {}, memoPoint(3));
    DeviceRemarkField* field = openField();
    QVERIFY(field);
    QTRY_COMPARE(QApplication::focusWidget(), field);
    field->moveCursor(QTextCursor::End);
    QTest::keyClick(field, Qt::Key_Return);
    typeText(field, QStringLiteral("셋째 줄"));
    QTest::keyClick(field, Qt::Key_Enter, Qt::KeypadModifier);
    typeText(field, QStringLiteral("넷째"));
    QCOMPARE(field->text(), QStringLiteral("둘째\n셋째 줄\n넷째"));
    QCOMPARE(openField(), field);
    QCOMPARE(spy.size(), 0);
    QCOMPARE(opened.size(), 0);
    QTest::mouseClick(_outside, Qt::LeftButton);
    QTRY_COMPARE(spy.size(), 1);
    QCOMPARE(spy.at(0).at(1).toString(), QStringLiteral("둘째\n셋째 줄\n넷째"));
}

void TestDeviceListView::memoTextOutlivesItsEditor()
{
    make(mixedReply(), true);
    QTest::mouseClick(_view->viewport(), Qt::LeftButton, {}, memoPoint(3));
    QVERIFY(openField());
    QTRY_COMPARE(QApplication::focusWidget(), openField());
    openField()->selectAll();
    typeText(openField(), QStringLiteral("  저장 실패해도 남음"));
    // The shown text is in the model while typing, before the field is left.
    QCOMPARE(_model->memoText(3), QStringLiteral("  저장 실패해도 남음"));
    QTest::mouseClick(_outside, Qt::LeftButton);
    QTRY_VERIFY(!openField());
    // Whatever the save did, the field shows what was typed, blanks and all, when it opens again.
    QCOMPARE(_model->memoText(3), QStringLiteral("  저장 실패해도 남음"));
    // Three texts are kept apart: the one shown, with its leading blanks; the one last handed on,
    // trimmed; and the record's own memo, still the stored one because no save has been reported
    // here. Mixing them up would lose the user's typing when a save fails.
    QCOMPARE(_model->lastSubmitted(3), QStringLiteral("저장 실패해도 남음"));
    QCOMPARE(_model->recordAt(3)->memo(), QStringLiteral("둘째"));
    QTest::mouseClick(_view->viewport(), Qt::LeftButton, {}, memoPoint(3));
    QVERIFY(openField());
    QCOMPARE(openField()->text(), QStringLiteral("  저장 실패해도 남음"));
}

void TestDeviceListView::reloadDropsUnsubmittedEdit()
{
    make(mixedReply(), true);
    QSignalSpy spy(_model.get(), &DeviceListModel::memoSubmitted);
    QTest::mouseClick(_view->viewport(), Qt::LeftButton, {}, memoPoint(3));
    QVERIFY(openField());
    QTRY_COMPARE(QApplication::focusWidget(), openField());
    typeText(openField(), QStringLiteral("버려질 입력"));
    _model->setRecords(readDeviceList(mixedReply()), true);
    QTRY_VERIFY(!openField());
    QCOMPARE(spy.size(), 0);
    QCOMPARE(_model->memoText(3), QStringLiteral("둘째"));
}

void TestDeviceListView::mouseDragInMemoSelectsText()
{
    make(mixedReply(), true);
    QSignalSpy opened(_view, &DeviceListView::deviceOpened);
    QSignalSpy refresh(_view, &DeviceListView::refreshRequested);
    QTest::mouseClick(_view->viewport(), Qt::LeftButton, {}, memoPoint(0));
    DeviceRemarkField* field = openField();
    QVERIFY(field);
    QTRY_COMPARE(QApplication::focusWidget(), field);
    // The click that opened the field must not have selected anything, or the check after the drag
    // would pass without the drag doing its work.
    QVERIFY(!field->textCursor().hasSelection());

    // Drag from the start of the text downwards and to the right, as a pull would start.
    QWidget* text = field->viewport();
    const QPoint start(1, 4);
    QTest::mousePress(text, Qt::LeftButton, {}, start);
    // Ten moves of 12 across and 8 down end at 120 and 80 from the start. The downward part is
    // what would pull the list if the drag reached it; that the pull distance stays 0 shows that
    // the field keeps the drag to itself.
    for (int i = 1; i <= 10; ++i)
        QTest::mouseMove(text, start + QPoint(i * 12, i * 8));
    QTest::mouseRelease(text, Qt::LeftButton, {}, start + QPoint(120, 80));
    QVERIFY(field->textCursor().hasSelection());
    QCOMPARE(openField(), field);
    QCOMPARE(_view->pullDistance(), 0);
    QCOMPARE(refresh.size(), 0);
    QCOMPARE(opened.size(), 0);
}

void TestDeviceListView::tabGoesFromMemoToMemo()
{
    make(manyCards(5), true);
    QSignalSpy spy(_model.get(), &DeviceListModel::memoSubmitted);
    QTest::keyClick(_view, Qt::Key_Tab);
    QTRY_VERIFY(openField());
    QCOMPARE(_view->currentIndex().row(), 0);
    typeText(openField(), QStringLiteral("첫째"));
    // Tab hands the memo on and opens the next card's; Shift+Tab goes back, one card at a time.
    QTest::keyClick(openField(), Qt::Key_Tab);
    QTRY_COMPARE(_view->currentIndex().row(), 1);
    QTRY_VERIFY(openField());
    QTRY_COMPARE(QApplication::focusWidget(), openField());
    QCOMPARE(spy.size(), 1);
    QCOMPARE(spy.at(0).at(0).value<std::shared_ptr<DeviceRecord>>().get(), _model->recordAt(0).get());
    QTest::keyClick(openField(), Qt::Key_Tab);
    QTRY_COMPARE(_view->currentIndex().row(), 2);
    QTest::keyClick(openField(), Qt::Key_Backtab);
    QTRY_COMPARE(_view->currentIndex().row(), 1);
    QTRY_COMPARE(QApplication::focusWidget(), openField());
    QTest::keyClick(openField(), Qt::Key_Backtab);
    QTRY_COMPARE(_view->currentIndex().row(), 0);
    QTRY_COMPARE(QApplication::focusWidget(), openField());
    // Before the first memo: back on its card; after the last: on to the next control.
    QTest::keyClick(openField(), Qt::Key_Backtab);
    QTRY_COMPARE(QApplication::focusWidget(), _view);
    QTRY_VERIFY(!openField());
    QTest::keyClick(_view, Qt::Key_End);
    QTest::keyClick(_view, Qt::Key_Tab);
    QTRY_VERIFY(openField());
    QCOMPARE(_view->currentIndex().row(), 4);
    QTest::keyClick(openField(), Qt::Key_Tab);
    QTRY_COMPARE(QApplication::focusWidget(), _outside);
    QTRY_VERIFY(!openField());
    QCOMPARE(spy.size(), 1);
}

void TestDeviceListView::memoGrowsToShowItsLines()
{
    make(manyCards(5), true);
    QTest::mouseClick(_view->viewport(), Qt::LeftButton, {}, memoPoint(1));
    DeviceRemarkField* field = openField();
    QVERIFY(field);
    QTRY_COMPARE(QApplication::focusWidget(), field);
    // The field's place before anything is typed, kept as the reference: growing may change only
    // its height, and a short text has to bring it back to exactly this rectangle.
    const QRect place = field->geometry();
    const int line = field->fontMetrics().lineSpacing();
    typeText(field, QStringLiteral("하나"));
    for (const char* more : {"둘", "셋", "넷"}) {
        QTest::keyClick(field, Qt::Key_Return);
        typeText(field, QString::fromUtf8(more));
    }
    // Four lines show: the field has grown over the card below it, from the same top.
    QTRY_VERIFY(field->height() >= 4 * line);
    QCOMPARE(field->y(), place.y());
    QCOMPARE(field->width(), place.width());
    // Every line in sight: the first line's top has not scrolled away.
    QTRY_COMPARE(field->cursorForPosition(QPoint(2, 2)).blockNumber(), 0);
    // The cursor is at the end of the fourth line, so its bottom edge inside the viewport, along
    // with the first line still at the top, means that all four lines show without scrolling. The
    // message lists the measures, as they vary with the font.
    QVERIFY2(field->cursorRect().bottom() < field->viewport()->height(),
             qPrintable(QStringLiteral("%1 %2 %3 %4")
                            .arg(field->cursorRect().top())
                            .arg(field->cursorRect().bottom())
                            .arg(field->viewport()->height())
                            .arg(line)));
    // Back to two lines, back to its place.
    field->selectAll();
    typeText(field, QStringLiteral("짧게"));
    QTRY_COMPARE(field->geometry(), place);
}

void TestDeviceListView::failedMemoStaysMarkedWithARetry()
{
    make(mixedReply(), true);
    QSignalSpy spy(_model.get(), &DeviceListModel::memoSubmitted);
    QSignalSpy discarded(_model.get(), &DeviceListModel::memoDiscarded);
    QSignalSpy opened(_view, &DeviceListView::deviceOpened);
    QTest::mouseClick(_view->viewport(), Qt::LeftButton, {}, memoPoint(3));
    QVERIFY(openField());
    QTRY_COMPARE(QApplication::focusWidget(), openField());
    openField()->selectAll();
    typeText(openField(), QStringLiteral("못 보낸 메모"));
    QTest::mouseClick(_outside, Qt::LeftButton);
    QTRY_COMPARE(spy.size(), 1);
    const auto record = _model->recordAt(3);
    _model->memoSaveEnded(record, QStringLiteral("못 보낸 메모"),
                          ExchangeOutcome::ended(ExchangeOutcome::Status::NotAcknowledged, QStringLiteral("lib")));

    // Marked, in words and for screen readers, with the text still in its field.
    const QModelIndex card = _model->index(3);
    QCOMPARE(card.data(DeviceListModel::MemoUnsavedRole).toString(),
             QStringLiteral("서버가 메시지 수신을 확인하지 않았습니다"));
    QVERIFY2(card.data(Qt::AccessibleTextRole).toString().contains(QStringLiteral("메모가 저장되지 않았습니다")),
             qPrintable(card.data(Qt::AccessibleTextRole).toString()));
    QCOMPARE(_model->memoText(3), QStringLiteral("못 보낸 메모"));
    QStyleOptionViewItem option;
    option.initFrom(_view);
    option.rect = _view->visualRect(card);
    const QRect retry = _view->cardDelegate()->retryRect(option, card);
    QVERIFY(!retry.isEmpty());
    QVERIFY(_view->cardDelegate()->retryRect(option, _model->index(0)).isEmpty());
    QImage picture(_view->viewport()->size(), QImage::Format_ARGB32);
    _view->viewport()->render(&picture);
    bool warned = false;
    for (int x = retry.left() - 60; x < retry.left() && !warned; ++x) {
        for (int y = retry.top(); y <= retry.bottom() && !warned; ++y)
            warned = picture.pixelColor(x, y).red() - picture.pixelColor(x, y).green() > 80;
    }
    QVERIFY2(warned, "the mark is drawn in the warning colour beside the retry button");

    // The retry button hands the same memo on again, and opens nothing.
    QTest::mouseClick(_view->viewport(), Qt::LeftButton, {}, retry.center());
    QTRY_COMPARE(spy.size(), 2);
    QCOMPARE(spy.at(1).at(1).toString(), QStringLiteral("못 보낸 메모"));
    // Leaving the field unchanged retries too, while the memo is not saved.
    QTest::mouseClick(_view->viewport(), Qt::LeftButton, {}, memoPoint(3));
    QTRY_COMPARE(QApplication::focusWidget(), openField());
    QTest::keyClick(openField(), Qt::Key_Tab);
    QTRY_COMPARE(spy.size(), 3);
    QCOMPARE(opened.size(), 0);

    // A save that ends well clears the mark; Escape on a field whose memo failed gives it up for the stored one.
    _model->memoSaveEnded(record, QStringLiteral("못 보낸 메모"), ExchangeOutcome{});
    QVERIFY(card.data(DeviceListModel::MemoUnsavedRole).toString().isEmpty());
    _model->memoSaveEnded(record, QStringLiteral("못 보낸 메모"),
                          ExchangeOutcome::ended(ExchangeOutcome::Status::ConnectFailed, QStringLiteral("lib"),
                                                 ConnectionTrouble::Unreachable));
    QCOMPARE(card.data(DeviceListModel::MemoUnsavedRole).toString(), QStringLiteral("서버에 연결할 수 없습니다"));
    QTest::mouseClick(_view->viewport(), Qt::LeftButton, {}, memoPoint(3));
    QTRY_COMPARE(QApplication::focusWidget(), openField());
    QTest::keyClick(openField(), Qt::Key_Escape);
    QTRY_VERIFY(!openField());
    QCOMPARE(discarded.size(), 1);
    QCOMPARE(_model->memoText(3), QStringLiteral("둘째"));
    QVERIFY(card.data(DeviceListModel::MemoUnsavedRole).toString().isEmpty());
    QCOMPARE(spy.size(), 3);
}

void TestDeviceListView::savedMemoSaysSoOnItsCardForAMoment()
{
    make(mixedReply(), true);
    _model->setMemoSavedDuration(300ms);
    QSignalSpy spy(_model.get(), &DeviceListModel::memoSubmitted);
    const QModelIndex card = _model->index(3);
    const auto record = _model->recordAt(3);
    const auto saved = [&card] { return card.data(DeviceListModel::MemoSavedRole).toBool(); };
    // Whether the end of the MAC's line shows text in the primary colour, where the saying stands.
    const auto painted = [this, &card] {
        QStyleOptionViewItem option;
        option.initFrom(_view);
        option.rect = _view->visualRect(card);
        const QRect memo = _view->cardDelegate()->memoRect(option, card);
        QImage picture(_view->viewport()->size(), QImage::Format_ARGB32);
        _view->viewport()->render(&picture);
        const QFontMetrics metrics(_view->font());
        for (int x = memo.right() - metrics.horizontalAdvance(DeviceListModel::memoSavedText()); x < memo.right();
             ++x) {
            for (int y = memo.top() - metrics.height(); y < memo.top(); ++y) {
                const QColor c = picture.pixelColor(x, y);
                if (c.blue() - c.red() > 80)
                    return true;
            }
        }
        return false;
    };
    const auto leaveWith = [this](const QString& text) {
        QTest::mouseClick(_view->viewport(), Qt::LeftButton, {}, memoPoint(3));
        QTRY_COMPARE(QApplication::focusWidget(), openField());
        openField()->selectAll();
        typeText(openField(), text);
        QTest::mouseClick(_outside, Qt::LeftButton);
        QTRY_VERIFY(!openField());
    };
    leaveWith(QStringLiteral("첫 메모"));
    QTRY_COMPARE(spy.size(), 1);
    // Handed on is not saved: nothing says so until the save's outcome does.
    QVERIFY(!saved());
    QVERIFY(!painted());
    _model->memoSaveEnded(record, QStringLiteral("첫 메모"),
                          ExchangeOutcome::ended(ExchangeOutcome::Status::NotAcknowledged, QStringLiteral("lib")));
    QVERIFY(!saved());
    leaveWith(QStringLiteral("둘째 메모"));
    QTRY_COMPARE(spy.size(), 2);
    // The older text's save ending well says nothing of the newer one.
    _model->memoSaveEnded(record, QStringLiteral("첫 메모"), ExchangeOutcome{});
    QVERIFY(!saved());
    _model->memoSaveEnded(record, QStringLiteral("둘째 메모"), ExchangeOutcome{});
    QVERIFY(saved());
    QVERIFY(card.data(DeviceListModel::MemoUnsavedRole).toString().isEmpty());
    QVERIFY2(card.data(Qt::AccessibleTextRole).toString().endsWith(DeviceListModel::memoSavedText()),
             qPrintable(card.data(Qt::AccessibleTextRole).toString()));
    QVERIFY(painted());
    // It goes by itself.
    QTRY_VERIFY(!saved());
    QVERIFY(!painted());
    QVERIFY(!card.data(Qt::AccessibleTextRole).toString().contains(DeviceListModel::memoSavedText()));

    // Typing again takes the saying back at once: the field no longer shows what was saved.
    _model->memoSaveEnded(record, QStringLiteral("둘째 메모"), ExchangeOutcome{});
    QVERIFY(saved());
    QTest::mouseClick(_view->viewport(), Qt::LeftButton, {}, memoPoint(3));
    QTRY_COMPARE(QApplication::focusWidget(), openField());
    typeText(openField(), QStringLiteral("!"));
    QVERIFY(!saved());
}

void TestDeviceListView::longTextsStayInsideTheCard_data()
{
    QTest::addColumn<QString>("nickname");
    QTest::addColumn<QString>("group");
    QTest::addColumn<QString>("memo");

    // One word with no place to break. It forces the label to be cut short and, in the last row,
    // the memo to cope with a line that cannot be wrapped at a blank.
    const QString wide = QString(10'000, QLatin1Char('W'));
    QTest::newRow("10,000-character nickname") << wide << QStringLiteral("G") << QString();
    QTest::newRow("right to left") << QStringLiteral("مرحبا بالعالم ").repeated(300)
                                   << QStringLiteral("שלום עולם ").repeated(200)
                                   << QStringLiteral("שלום ").repeated(400);
    QTest::newRow("emoji") << QStringLiteral("🚓🚑🚒🚸").repeated(500) << QStringLiteral("🎈").repeated(800)
                           << QStringLiteral("🙂\n").repeated(300);
    QTest::newRow("control characters and markup")
        << QStringLiteral("<b>x</b>\t\r\n\u2028").repeated(800) << QStringLiteral("<h1>그룹</h1>\n").repeated(300)
        << QStringLiteral("<img src=x>\t").repeated(400);
    QTest::newRow("unbreakable memo") << QStringLiteral("짧은 이름") << QStringLiteral("G") << wide;
}

void TestDeviceListView::longTextsStayInsideTheCard()
{
    QFETCH(QString, nickname);
    QFETCH(QString, group);
    QFETCH(QString, memo);

    // The texts are set on the record field by field instead of through reply text: the markup row
    // contains slashes, which would be read as field separators. The view is not shown in this
    // test; a separate delegate paints straight into an image.
    auto device = std::make_shared<DeviceRecord>(
        readDeviceList(record(QStringLiteral("G"), QStringLiteral("2"), QStringLiteral("AA:BB"))).at(0)->fields());
    device->setField(DeviceField::group, group);
    device->setField(DeviceField::nickname, nickname);
    device->setField(DeviceField::groupNote, group);
    device->setField(DeviceField::memo, memo);
    // The MAC gets the long text as well, so that every text drawn in the card's column is put to
    // the test.
    device->setField(DeviceField::mac, nickname.isEmpty() ? QStringLiteral("AA:BB") : nickname);
    _model->setRecords({device}, true);

    DeviceCardDelegate delegate;
    delegate.setModel(_model.get());
    QStyleOptionViewItem option;
    option.initFrom(_view);
    option.font = _view->font();
    // Hover, selection and focus can change how a card is painted. They are taken out because the
    // checks below compare pixels with the plain card colour.
    option.state &= ~(QStyle::State_MouseOver | QStyle::State_Selected | QStyle::State_HasFocus);
    const QModelIndex index = _model->index(0, 0);
    const int rowWidth = 420;
    const QSize size = delegate.sizeHint(option, index);
    option.rect = QRect(0, 0, rowWidth, size.height());

    // Painted on a sentinel colour twice as wide as the row.
    const QColor sentinel(0xff, 0x00, 0xff);
    // The right half belongs to no row, so anything painted there has run over. The format has no
    // alpha channel, which lets the pixels be compared exactly with the opaque sentinel.
    QImage image(2 * rowWidth, size.height(), QImage::Format_RGB32);
    image.fill(sentinel);
    {
        // The painter lives in a block of its own so that it has finished with the image before
        // the pixels are read.
        QPainter painter(&image);
        delegate.paint(&painter, option, index);
    }
    const QRect card = delegate.cardRect(option, index);
    const QRect memoBox = delegate.memoRect(option, index);
    QVERIFY(card.right() < rowWidth);
    // Nothing at all beyond the row.
    for (int y = 0; y < image.height(); ++y) {
        for (int x = rowWidth; x < image.width(); ++x)
            QCOMPARE(image.pixelColor(x, y), sentinel);
    }
    // Between the text column (as wide as the memo box) and the online indicator the card stays empty.
    const int indicatorLeft = card.right() - theme::cardPadding - theme::iconSize + 1;
    const QRect gap(memoBox.right() + 1, card.top() + theme::cardPadding, indicatorLeft - memoBox.right() - 1,
                    card.height() - 2 * theme::cardPadding);
    // Also keeps the loop below honest: with an empty or negative gap it would compare no pixel
    // and pass.
    QVERIFY(gap.width() >= theme::sectionGap - 1);
    for (int y = gap.top(); y <= gap.bottom(); ++y) {
        for (int x = gap.left(); x <= gap.right(); ++x)
            QCOMPARE(image.pixelColor(x, y), theme::cardFill);
    }
    // Left of the card, under the heading, only the page's sentinel.
    for (int y = card.top(); y <= card.bottom(); ++y) {
        for (int x = 0; x < card.left(); ++x)
            QCOMPARE(image.pixelColor(x, y), sentinel);
    }
    // And the texts were drawn: the label's line or the memo's text holds ink close to the column's right end.
    const int labelTop = card.top() + theme::cardPadding;
    // The last 40 pixels of the column, once on the label's lines and once inside the memo box,
    // there without the padding so that the box's border is not taken for text. Ink in either is
    // enough, as the rows do not fill both: one has no memo, another only a short nickname.
    // Without this check a delegate that drew nothing would pass.
    const QRect labelEnd(memoBox.right() - 40, labelTop, 40, memoBox.top() - labelTop);
    const QRect memoEnd(memoBox.right() - 40, memoBox.top() + theme::memoPadding, 40 - theme::memoPadding,
                        memoBox.height() - 2 * theme::memoPadding);
    bool ink = false;
    for (const QRect& area : {labelEnd, memoEnd}) {
        for (int y = area.top(); y <= area.bottom() && !ink; ++y) {
            for (int x = area.left(); x <= area.right() && !ink; ++x)
                ink = image.pixelColor(x, y) != theme::cardFill;
        }
    }
    QVERIFY(ink);
}

void TestDeviceListView::cardsHaveAccessibleNames()
{
    const QString reply =
        record(QStringLiteral("G"), QStringLiteral("1"), QStringLiteral("AA:01"), {}, QStringLiteral("큰 바닥")) +
        QLatin1Char('|') +
        record(QStringLiteral("G"), QStringLiteral("2"), QStringLiteral("AA:02"), {}, {}, QStringLiteral("0"));
    make(reply, false);
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(_view);
    QVERIFY(list);
    QCOMPARE(list->text(QAccessible::Name), QStringLiteral("장치 목록"));
    QStringList names;
    for (int i = 0; i < list->childCount(); ++i)
        names << list->child(i)->text(QAccessible::Name);
    // A nickname hides the type the picture shows: the name says both.
    QVERIFY2(names.contains(QStringLiteral("큰 바닥, 홉매트 (바닥), AA:01, 온라인")), qPrintable(names.join(u';')));
    QVERIFY2(names.contains(QStringLiteral("문토 경찰차, AA:02, 오프라인")), qPrintable(names.join(u';')));
}

void TestDeviceListView::pullToRefresh_data()
{
    QTest::addColumn<Input>("input");
    QTest::addColumn<int>("cards");
    QTest::addColumn<int>("distance");
    QTest::addColumn<bool>("refreshes");

    // The distances are the pointer's way, not the pull shown. QScroller damps a drag past the
    // edge, so the long pulls go four times the threshold to be sure of crossing it, while half
    // the threshold can never reach it. Two cards are the fewest that will do, because the test
    // taps row 1 at the end.
    for (Input input : {Input::Mouse, Input::Touch}) {
        const QByteArray by = input == Input::Mouse ? "mouse: " : "touch: ";
        QTest::newRow(by + "short list, long pull") << input << 2 << 4 * theme::pullThreshold << true;
        QTest::newRow(by + "long list at its top, long pull") << input << 300 << 4 * theme::pullThreshold << true;
        QTest::newRow(by + "short pull") << input << 2 << theme::pullThreshold / 2 << false;
    }
}

void TestDeviceListView::pullToRefresh()
{
    QFETCH(Input, input);
    QFETCH(int, cards);
    QFETCH(int, distance);
    QFETCH(bool, refreshes);

    make(manyCards(cards), false);
    QSignalSpy refresh(_view, &DeviceListView::refreshRequested);
    QSignalSpy opened(_view, &DeviceListView::deviceOpened);
    auto* indicator = _view->findChild<QWidget*>(QStringLiteral("pullIndicator"));
    auto* spinner = _view->findChild<Spinner*>(QStringLiteral("pullSpinner"));
    QVERIFY(indicator && spinner);
    QVERIFY(!indicator->isVisible());

    // The pull starts on a card on purpose: the same press, if it had not turned into a drag,
    // would open that device.
    const QPoint start = cardPoint(0);
    pull(start, distance, input);
    // While pulling, the badge shows and comes down with the list; nothing refreshes yet.
    QTRY_VERIFY(_view->pullDistance() > 0);
    QTRY_VERIFY(indicator->isVisible());
    QVERIFY(!spinner->isVisible());
    if (refreshes)
        QTRY_VERIFY(_view->pullDistance() >= theme::pullThreshold);
    // Crossing the threshold is not enough; the refresh is asked for only when the pointer lets
    // go, so the user can still push the list back.
    QCOMPARE(refresh.size(), 0);
    release(input, start + QPoint(0, distance));

    // After release the list springs back by itself. The checks below describe its resting state
    // and would be a matter of luck during the movement.
    QTRY_COMPARE(QScroller::scroller(_view->viewport())->state(), QScroller::Inactive);
    QTRY_COMPARE(_view->pullDistance(), 0);
    QCOMPARE(opened.size(), 0);
    QCOMPARE(_view->verticalScrollBar()->value(), 0);
    if (!refreshes) {
        QCOMPARE(refresh.size(), 0);
        QVERIFY(!_view->isRefreshing());
        QVERIFY(!indicator->isVisible());
    } else {
        QCOMPARE(refresh.size(), 1);
        QVERIFY(_view->isRefreshing());
        // The spinner stays until the refresh has finished.
        QVERIFY(indicator->isVisible());
        QVERIFY(spinner->isVisible());
        QVERIFY(_view->viewport()->geometry().contains(indicator->geometry().center()));
        // The view does not end a refresh on its own; whoever did the loading has to call this,
        // and only then does the badge go away.
        _view->setRefreshing(false);
        QVERIFY(!indicator->isVisible());
        QVERIFY(!_view->isRefreshing());
    }

    // A tap or click still opens a card after a pull. (Another card than the pull's: a second press where the last
    // one was, this soon, would be a double click.)
    press(input, cardPoint(1));
    release(input, cardPoint(1));
    QTRY_COMPARE(opened.size(), 1);
    QCOMPARE(opened.at(0).at(0).value<std::shared_ptr<DeviceRecord>>().get(), _model->recordAt(1).get());
}

void TestDeviceListView::noSecondRefreshWhileRefreshing()
{
    make(manyCards(3), false);
    QSignalSpy refresh(_view, &DeviceListView::refreshRequested);
    // Nobody ends the refresh that the first pull asks for, so the second pull, though just as
    // long, must add no request. The third one, after setRefreshing(false), must add one again,
    // which shows that the block is lifted and not permanent.
    for (int attempt = 0; attempt < 2; ++attempt) {
        pull(cardPoint(0), 4 * theme::pullThreshold);
        QTRY_VERIFY(_view->pullDistance() >= theme::pullThreshold);
        QTest::mouseRelease(_view->viewport(), Qt::LeftButton, {}, cardPoint(0) + QPoint(0, 4 * theme::pullThreshold));
        QTRY_COMPARE(QScroller::scroller(_view->viewport())->state(), QScroller::Inactive);
    }
    QCOMPARE(refresh.size(), 1);
    _view->setRefreshing(false);
    pull(cardPoint(0), 4 * theme::pullThreshold);
    QTRY_VERIFY(_view->pullDistance() >= theme::pullThreshold);
    QTest::mouseRelease(_view->viewport(), Qt::LeftButton, {}, cardPoint(0) + QPoint(0, 4 * theme::pullThreshold));
    QTRY_COMPARE(refresh.size(), 2);
}

// Supplies main() with a QApplication, which the widgets need. The include after it brings in the
// meta-object code for the test class, as a Q_OBJECT class declared in a .cpp file has no header
// to be processed from.
QTEST_MAIN(TestDeviceListView)
#include "tst_devicelistview.moc"
