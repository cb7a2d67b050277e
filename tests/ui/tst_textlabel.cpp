// A label that keeps its line of text shaped must look exactly like QLabel showing the same text, in every alignment,
// colour state and size, and must follow changes of text and font; what it does not draw itself, QLabel draws.
#include "ui/TextLabel.h"
#include "ui/Theme.h"

#include <QtTest>

using namespace joyra;

namespace {

// Renders through DrawChildren alone, which leaves out the widget's own window background, so what
// gets compared is the label's drawing over white.
QImage rendered(QLabel& label, qreal ratio)
{
    // The image is sized in device pixels and then told its ratio, so painting stays in logical
    // coordinates: a 60x24 label at ratio 2.0 fills 120x48 pixels. Without the ratio the label
    // would cover only the top left quarter.
    QImage image(label.size() * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    // A new QImage holds uninitialised pixels; without this fill two equal labels could compare as
    // different.
    image.fill(Qt::white);
    label.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

// The same label twice: ours, and QLabel as the reference.
struct Pair
{
    Pair()
    {
        // The cast gives both list entries the type QLabel*, which the braced list needs to deduce
        // its element type. Plain text keeps QLabel from guessing at rich text.
        for (QLabel* label : {static_cast<QLabel*>(&ours), &reference}) {
            label->setTextFormat(Qt::PlainText);
            label->setAttribute(Qt::WA_NoSystemBackground);
        }
    }
    // Runs the same change on both labels, so it must not depend on being called once. The lambdas
    // below take a QLabel&, so a non-virtual setter such as setText is QLabel's own even on ours,
    // and ours has to notice the change from there.
    template <typename F> void apply(F change)
    {
        change(ours);
        change(reference);
    }
    // On a plain and on a double density screen.
    void compare()
    {
        // A failed QVERIFY2 returns from compare() only: ratio 2.0 is skipped after a mismatch at
        // 1.0, while the calling test goes on to its next step with the failure recorded.
        for (qreal ratio : {1.0, 2.0}) {
            QVERIFY2(rendered(ours, ratio) == rendered(reference, ratio),
                     qPrintable(QStringLiteral("\"%1\" at %2x%3, alignment %4, %5x")
                                    .arg(reference.text())
                                    .arg(reference.width())
                                    .arg(reference.height())
                                    .arg(int(reference.alignment()))
                                    .arg(ratio)));
        }
    }
    TextLabel ours;
    QLabel reference;
};

} // namespace

class TestTextLabel : public QObject
{
    Q_OBJECT

private slots:
    // Runs once before the first test, so every label is created with the theme already applied.
    void initTestCase() { theme::applyTheme(); }

    void looksLikeQLabel_data()
    {
        // Names and types here must match the QFETCH lines in looksLikeQLabel(). The alignment
        // travels as an int and is cast back to Qt::Alignment there.
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("alignment");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("bold");
        QTest::newRow("Hangul, left") << QStringLiteral("홉매트 (바닥)") << int(Qt::AlignLeft | Qt::AlignVCenter)
                                      << QSize(200, 30) << true;
        QTest::newRow("MAC, right") << QStringLiteral("AA:BB:CC:DD:EE:01") << int(Qt::AlignRight | Qt::AlignVCenter)
                                    << QSize(220, 20) << false;
        QTest::newRow("percent, centred") << QStringLiteral("35%") << int(Qt::AlignCenter) << QSize(300, 40) << true;
        QTest::newRow("top") << QStringLiteral("SSID") << int(Qt::AlignLeft | Qt::AlignTop) << QSize(80, 40) << false;
        QTest::newRow("bottom right") << QStringLiteral("비밀번호") << int(Qt::AlignRight | Qt::AlignBottom)
                                      << QSize(90, 40) << true;
        // At 60 pixels the text cannot fit, so both labels must cut it off at the same pixel.
        QTest::newRow("wider than the label") << QStringLiteral("아주 긴 별명이 라벨보다 넓습니다 0123456789")
                                              << int(Qt::AlignLeft | Qt::AlignVCenter) << QSize(60, 24) << false;
        QTest::newRow("emoji and Latin") << QStringLiteral("Pad 🎈 1") << int(Qt::AlignLeft | Qt::AlignVCenter)
                                         << QSize(160, 30) << false;
    }
    void looksLikeQLabel()
    {
        QFETCH(QString, text);
        QFETCH(int, alignment);
        QFETCH(QSize, size);
        QFETCH(bool, bold);
        Pair pair;
        pair.apply([&](QLabel& label) {
            label.setText(text);
            label.setAlignment(Qt::Alignment(alignment));
            // Changes a copy of the label's current font, so family and size stay as they were and
            // only the weight differs between rows.
            QFont font = label.font();
            font.setBold(bold);
            label.setFont(font);
            label.resize(size);
        });
        pair.compare();
        // Disabled, in the palette's disabled colour.
        pair.apply([](QLabel& label) { label.setEnabled(false); });
        pair.compare();
        // Right to left mirrors the alignment.
        pair.apply([](QLabel& label) {
            // Enabled again first, so this comparison is about mirroring alone. Left aligned text
            // now sits at the right edge, while the centred row stays centred.
            label.setEnabled(true);
            label.setLayoutDirection(Qt::RightToLeft);
        });
        pair.compare();
    }

    void followsTextFontAndColour()
    {
        // One pair goes through all the steps, so anything ours keeps from an earlier text, font
        // or colour shows up as a difference in the next comparison.
        Pair pair;
        pair.apply([](QLabel& label) {
            label.resize(240, 30);
            label.setText(QStringLiteral("거실"));
        });
        pair.compare();
        pair.apply([](QLabel& label) { label.setText(QStringLiteral("구급차 2")); });
        pair.compare();
        pair.apply([](QLabel& label) {
            QFont font = label.font();
            // Relies on a font sized in points; pointSizeF() returns -1 for one sized in pixels.
            font.setPointSizeF(font.pointSizeF() * 1.6);
            label.setFont(font);
        });
        pair.compare();
        pair.apply([](QLabel& label) {
            QPalette palette = label.palette();
            // Text and font stay the same here, so the new colour has to arrive through the
            // palette change alone.
            palette.setColor(QPalette::WindowText, theme::secondaryText);
            label.setPalette(palette);
        });
        pair.compare();
        pair.apply([](QLabel& label) { label.setText(QString()); });
        pair.compare();
    }

    // What one shaped line cannot show is left to QLabel: several lines, wrapping, selection, a mnemonic.
    void leavesTheRestToQLabel_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("wrap");
        QTest::addColumn<bool>("selectable");
        // Wrapping is off, so the line break in the text is the only thing that makes two lines.
        QTest::newRow("two lines") << QStringLiteral("첫째 줄\n둘째 줄") << false << false;
        QTest::newRow("wrapped") << QStringLiteral("설치 방향에 맞게 선택하세요. 설치 방향에 맞게 선택하세요.") << true
                                 << false;
        QTest::newRow("selectable") << QStringLiteral("AA:BB:CC:DD:EE:01") << false << true;
    }
    void leavesTheRestToQLabel()
    {
        QFETCH(QString, text);
        QFETCH(bool, wrap);
        QFETCH(bool, selectable);
        Pair pair;
        pair.apply([&](QLabel& label) {
            label.resize(150, 60);
            label.setText(text);
            label.setWordWrap(wrap);
            // Set only for the row that asks for it, so the other rows keep the default
            // interaction flags.
            if (selectable)
                label.setTextInteractionFlags(Qt::TextSelectableByMouse);
        });
        pair.compare();
    }

    // A MAC the operator may want to copy: it looks like any other line until the mouse reaches for it, then selects
    // as a selectable QLabel does.
    void selectableWhenTheMouseAsks()
    {
        QWidget window;
        window.resize(300, 60);
        // The window owns the label and deletes it. With no layout it stays at the window's top
        // left corner at the size given below.
        auto* label = new TextLabel(QStringLiteral("AA:BB:CC:DD:EE:01"), &window);
        label->resize(280, 30);
        label->setSelectableByMouse();
        // Never made selectable and never shown; it is the picture of an ordinary line at the same
        // size.
        QLabel reference(QStringLiteral("AA:BB:CC:DD:EE:01"));
        reference.setTextFormat(Qt::PlainText);
        reference.resize(280, 30);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(label->cursor().shape(), Qt::IBeamCursor);
        // Has to come before any mouse input, since a selection would be painted into the label
        // and the two pictures would differ.
        QCOMPARE(rendered(*label, 1.0), rendered(reference, 1.0));

        // The first mouse input the label gets: the same double click must both turn selection on
        // and select something.
        QTest::mouseDClick(label, Qt::LeftButton, Qt::NoModifier, QPoint(10, 15));
        QVERIFY(label->textInteractionFlags() & Qt::TextSelectableByMouse);
        QVERIFY(label->hasSelectedText());
        // How much a double click selects is left open; any part of the address will do. An empty
        // string would pass this too, which is why hasSelectedText() is checked first.
        QVERIFY(QStringLiteral("AA:BB:CC:DD:EE:01").contains(label->selectedText()));
        // A drag from the first character to past the end selects the whole address.
        QTest::mousePress(label, Qt::LeftButton, Qt::NoModifier, QPoint(1, 15));
        // No button changes during a move, hence NoButton, but the left one is reported as held,
        // which makes it a drag. x = 279 is the last column of the 280 pixel label, beyond the end
        // of the text.
        QMouseEvent move(QEvent::MouseMove, QPointF(279, 15), label->mapToGlobal(QPointF(279, 15)), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        // Delivered at once, so the selection is extended before the release below ends the drag.
        QApplication::sendEvent(label, &move);
        QTest::mouseRelease(label, Qt::LeftButton, Qt::NoModifier, QPoint(279, 15));
        QCOMPARE(label->selectedText(), QStringLiteral("AA:BB:CC:DD:EE:01"));
    }
};

// Supplies a main() that creates the QApplication the widgets need, then runs the private slots as
// tests.
QTEST_MAIN(TestTextLabel)
#include "tst_textlabel.moc"
