// Clicks on the device list at a device pixel ratio of 1.5, the ratio of a 150 % desktop, with a memo field open.
#include "devices/DeviceCardDelegate.h"
#include "devices/DeviceListModel.h"
#include "devices/DeviceListView.h"
#include "devices/DeviceRemarkField.h"
#include "protocol/ZoneProtocol.h"
#include "ui/Theme.h"

#include <QApplication>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

using namespace joyra;

namespace {

// Builds a list reply with records separated by "|" and fields by "/", three cards to a zone. Card
// 4, for example, is the second device of "구역 1", with the address "AA:0004" and the memo "메모 4".
QString manyCards(int count)
{
    QStringList records;
    for (int i = 0; i < count; ++i) {
        QStringList fields{QStringLiteral("구역 %1").arg(i / 3), QString::number(i % 3 + 1),
                           QStringLiteral("AA:%1").arg(i, 4, 10, QLatin1Char('0'))};
        // Pads the record to 16 fields, so the positions set below exist and each record has the
        // same length.
        while (fields.size() < 16)
            fields << QString();
        fields[9] = QStringLiteral("1");
        fields[13] = QStringLiteral("구역 메모");
        fields[14] = QStringLiteral("메모 %1").arg(i);
        records << fields.join(QLatin1Char('/'));
    }
    return records.join(QLatin1Char('|'));
}

void typeText(QWidget* widget, const QString& text)
{
    for (const QChar c : text)
        QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

} // namespace

class TestDeviceListClick : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void clickActsOnTheCardUnderThePointerAtThePress_data();
    void clickActsOnTheCardUnderThePointerAtThePress();

private:
    // Both rectangles are in viewport coordinates and hold only until the list scrolls.
    QRect cardRect(int row) const;
    QRect memoRect(int row) const;
    DeviceRemarkField* openField() const;

    std::unique_ptr<QWidget> _window;
    // Owned by the window. The pointer is stale between cleanup() and the next init().
    DeviceListView* _view = nullptr;
    std::unique_ptr<DeviceListModel> _model;
};

void TestDeviceListClick::initTestCase()
{
    theme::applyTheme();
    // Guards the premise of the whole test: at another ratio the clicks would pass without testing
    // anything at 1.5.
    QCOMPARE(qApp->devicePixelRatio(), 1.5);
}

void TestDeviceListClick::init()
{
    _model = std::make_unique<DeviceListModel>();
    _window = std::make_unique<QWidget>();
    auto* layout = new QVBoxLayout(_window.get());
    _view = new DeviceListView(_window.get());
    layout->addWidget(_view);
    layout->addWidget(new QPushButton(QStringLiteral("outside"), _window.get()));
    _view->setModel(_model.get());
    _window->resize(860, 560);
}

void TestDeviceListClick::cleanup()
{
    // The view goes with its window while the model it shows still exists.
    _window.reset();
    _model.reset();
}

QRect TestDeviceListClick::cardRect(int row) const
{
    // The same inputs the delegate needs for the row as it is currently laid out, so the result
    // matches what is on screen.
    QStyleOptionViewItem option;
    option.initFrom(_view);
    option.rect = _view->visualRect(_model->index(row, 0));
    return _view->cardDelegate()->cardRect(option, _model->index(row, 0));
}

QRect TestDeviceListClick::memoRect(int row) const
{
    QStyleOptionViewItem option;
    option.initFrom(_view);
    option.rect = _view->visualRect(_model->index(row, 0));
    return _view->cardDelegate()->memoRect(option, _model->index(row, 0));
}

// Hidden fields are passed over, so a field that has closed but still exists does not count as
// open.
DeviceRemarkField* TestDeviceListClick::openField() const
{
    for (DeviceRemarkField* field : _view->findChildren<DeviceRemarkField*>()) {
        if (field->isVisible())
            return field;
    }
    return nullptr;
}

void TestDeviceListClick::clickActsOnTheCardUnderThePointerAtThePress_data()
{
    // The memo is opened on memoRow and the click lands on clickRow. A shift goes with an edited
    // memo, because an untouched one is not submitted and would not scroll anything.
    QTest::addColumn<int>("memoRow");
    QTest::addColumn<int>("clickRow");
    QTest::addColumn<bool>("edited");
    // How far whatever the memo's save sets off scrolls the list, in logical pixels (90 device pixels at 1.5).
    QTest::addColumn<int>("shift");

    QTest::newRow("card below, memo edited") << 4 << 5 << true << 0;
    QTest::newRow("card above, memo edited") << 5 << 4 << true << 0;
    QTest::newRow("card below, memo untouched") << 4 << 5 << false << 0;
    QTest::newRow("card below, the save scrolls the list") << 4 << 5 << true << 60;
    QTest::newRow("card above, the save scrolls the list back") << 5 << 4 << true << -60;
}

void TestDeviceListClick::clickActsOnTheCardUnderThePointerAtThePress()
{
    QFETCH(int, memoRow);
    QFETCH(int, clickRow);
    QFETCH(bool, edited);
    QFETCH(int, shift);

    _model->setRecords(readDeviceList(manyCards(40)), true);
    _window->show();
    QVERIFY(QTest::qWaitForWindowActive(_window.get()));
    // Part way down, so that the list can move either way.
    _view->scrollTo(_model->index(memoRow, 0), QAbstractItemView::PositionAtCenter);
    QSignalSpy opened(_view, &DeviceListView::deviceOpened);
    QSignalSpy submitted(_model.get(), &DeviceListModel::memoSubmitted);
    // Stands for anything that moves the cards while the field closes, between the press and the release.
    connect(_model.get(), &DeviceListModel::memoSubmitted, _view,
            [this, shift] { _view->verticalScrollBar()->setValue(_view->verticalScrollBar()->value() + shift); });

    QTest::mouseClick(_view->viewport(), Qt::LeftButton, {}, memoRect(memoRow).center());
    QTRY_VERIFY(openField());
    QTRY_COMPARE(QApplication::focusWidget(), openField());
    if (edited)
        typeText(openField(), QStringLiteral(" 추가"));

    const int scrolled = _view->verticalScrollBar()->value();
    const QRect target = cardRect(clickRow);
    QVERIFY2(_view->viewport()->rect().contains(target), "the card to click is in view");
    // On the title: the label line, well inside the card.
    const QPoint title(target.center().x(), target.top() + theme::cardPadding + 8);
    QTest::mouseClick(_view->viewport(), Qt::LeftButton, {}, title);
    QTRY_COMPARE(opened.size(), 1);
    QCOMPARE(opened.at(0).at(0).value<std::shared_ptr<DeviceRecord>>()->mac(), _model->recordAt(clickRow)->mac());
    QTRY_VERIFY(!openField());
    QCOMPARE(submitted.size(), edited ? 1 : 0);
    // The list stays where it was: what the operator aimed at does not move away.
    QCOMPARE(_view->verticalScrollBar()->value(), scrolled);
}

// Written out instead of using QTEST_MAIN, which would leave no place to set the scale factor
// before the application is created.
int main(int argc, char** argv)
{
    // Before the application exists: the ratio is read once.
    qputenv("QT_SCALE_FACTOR", "1.5");
    QApplication app(argc, argv);
    TestDeviceListClick test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_devicelistclick.moc"
