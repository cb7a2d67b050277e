// The page controls as they are drawn: the value box at any size and width of text, the slider and the radio in
// every state.
#include "ui/AccentRadio.h"
#include "ui/AccentSlider.h"
#include "ui/InfoValue.h"
#include "ui/Theme.h"

#include <QPainter>
#include <QtTest>

#include <algorithm>

using namespace joyra;

namespace {

QImage rendered(QWidget& widget)
{
    QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

} // namespace

class TestPageControls : public QObject
{
    Q_OBJECT

private slots:
    void valueBoxFollowsItsSize()
    {
        InfoValue value;
        value.setAttribute(Qt::WA_NoSystemBackground);
        for (const QSize size : {QSize(200, 40), QSize(320, 40), QSize(320, 64)}) {
            value.resize(size);
            const QImage image = rendered(value);
            // The border runs along the box's current edges and nowhere else.
            const QRgb border = theme::cardBorder.rgb();
            QCOMPARE(QColor(image.pixel(size.width() / 2, 0)).rgb(), border);
            QCOMPARE(QColor(image.pixel(size.width() / 2, size.height() - 1)).rgb(), border);
            QCOMPARE(QColor(image.pixel(size.width() - 1, size.height() / 2)).rgb(), border);
            QCOMPARE(QColor(image.pixel(size.width() / 2, size.height() / 2)).rgb(), theme::valueFill.rgb());
        }
    }

    // Narrow, the value's text wraps inside the box; wide again, it is one line again; a new text is measured anew.
    void valueTextFollowsWidthAndText()
    {
        InfoValue value(QStringLiteral("JoyraZone-5G-Guest-Network"));
        value.setAttribute(Qt::WA_NoSystemBackground);
        const int oneLine = value.heightForWidth(400);
        QCOMPARE(oneLine, theme::valueHeight);
        const int narrow = value.heightForWidth(90);
        QVERIFY2(narrow > oneLine, qPrintable(QStringLiteral("%1 at 90 px").arg(narrow)));
        QCOMPARE(value.heightForWidth(400), oneLine);
        QCOMPARE(value.heightForWidth(90), narrow);

        // Drawn narrow, no ink reaches past the right padding; drawn wide, the text is on one line.
        const auto inkRight = [](const QImage& image) {
            // Inside the border, clear of its rounded corners.
            int right = -1;
            for (int y = 8; y < image.height() - 8; ++y) {
                for (int x = 2; x < image.width() - 2; ++x) {
                    if (qGray(image.pixel(x, y)) < 120 && qAlpha(image.pixel(x, y)) > 0)
                        right = std::max(right, x);
                }
            }
            return right;
        };
        value.resize(90, narrow);
        const QImage narrowImage = rendered(value);
        QVERIFY(inkRight(narrowImage) >= 0);
        QVERIFY2(inkRight(narrowImage) < 90 - 8, qPrintable(QString::number(inkRight(narrowImage))));
        value.resize(400, oneLine);
        QVERIFY(inkRight(rendered(value)) > 90);

        value.setText(
            QStringLiteral("이 SSID는 아주 길어서 넓은 상자에서도 두 줄로 나뉘어야 합니다 0123456789 ABCDEFGHIJ"));
        QVERIFY(value.heightForWidth(400) > oneLine);
        value.setText(QStringLiteral("A"));
        QCOMPARE(value.heightForWidth(90), theme::valueHeight);
    }

    // The slider's thumb in its accent at every value, the radio's dot only while checked; coming back to a state
    // gives the same picture again.
    void controlsFollowTheirState()
    {
        QWidget window;
        window.resize(420, 120);
        auto* orange = new AccentSlider(theme::hopmatAccent, &window);
        auto* red = new AccentSlider(theme::muntoAccent, &window);
        for (AccentSlider* slider : {orange, red}) {
            slider->setRange(0, 20);
            slider->resize(400, 36);
            slider->setAttribute(Qt::WA_NoSystemBackground);
        }
        red->move(0, 40);
        auto* radio = new AccentRadio(theme::hopmatAccent, &window);
        radio->resize(32, 32);
        radio->move(0, 80);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        const auto thumbColour = [](AccentSlider* slider) {
            const QImage image = rendered(*slider);
            return image.pixelColor(slider->thumbCentre(slider->value()).toPoint()).rgb();
        };
        orange->setValue(3);
        const QImage atThree = rendered(*orange);
        QCOMPARE(thumbColour(orange), theme::hopmatAccent.rgb());
        orange->setValue(15);
        QVERIFY(rendered(*orange) != atThree);
        QCOMPARE(thumbColour(orange), theme::hopmatAccent.rgb());
        orange->setValue(3);
        QCOMPARE(rendered(*orange), atThree);
        // Same size and value, other accent: not the orange copy.
        red->setValue(3);
        QCOMPARE(thumbColour(red), theme::muntoAccent.rgb());

        const QImage unchecked = rendered(*radio);
        radio->setChecked(true);
        const QImage checked = rendered(*radio);
        QVERIFY(checked != unchecked);
        QCOMPARE(checked.pixelColor(16, 16).rgb(), theme::hopmatAccent.rgb());
        radio->setChecked(false);
        QCOMPARE(rendered(*radio), unchecked);
    }
};

QTEST_MAIN(TestPageControls)
#include "tst_pagecontrols.moc"
