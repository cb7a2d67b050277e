// Boxes drawn once and copied: what is copied must be what drawing the box at the widget's current size and colours
// gives, after any resize or colour change, and for every card of a list.
#include "ui/AccentRadio.h"
#include "ui/AccentSlider.h"
#include "ui/InfoValue.h"
#include "ui/SectionCard.h"
#include "ui/Theme.h"

#include <QPainter>
#include <QtTest>

#include <algorithm>
#include <cstdlib>

using namespace joyra;

namespace {

// The card drawn directly, as it looks without a cache.
QImage expectedCard(QSize size, const QColor& fill)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(theme::cardBorder, 1));
    painter.setBrush(fill);
    painter.drawRoundedRect(QRectF(QPointF(0, 0), QSizeF(size)).adjusted(0.5, 0.5, -0.5, -0.5 - theme::sectionCardGap),
                            theme::cardRadius, theme::cardRadius);
    return image;
}

QImage rendered(QWidget& widget)
{
    QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

} // namespace

class TestFrameCache : public QObject
{
    Q_OBJECT

private slots:
    void cardFollowsSizeAndColour()
    {
        SectionCard card;
        card.setAttribute(Qt::WA_NoSystemBackground);
        struct Step
        {
            QSize size;
            QColor fill;
        };
        const QList<Step> steps{{{240, 120}, Qt::white},
                                {{240, 120}, Qt::white},
                                {{300, 90}, Qt::white},
                                {{300, 90}, QColor(250, 240, 200)},
                                {{240, 120}, QColor(250, 240, 200)}};
        for (const Step& step : steps) {
            card.resize(step.size);
            QPalette palette = card.palette();
            palette.setColor(QPalette::Base, step.fill);
            card.setPalette(palette);
            QCOMPARE(rendered(card), expectedCard(step.size, step.fill));
        }
    }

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

    // The value's text is laid out once and broken into lines again only for a width it does not fit: narrow, it
    // wraps inside the box; wide again, it is one line again; a new text is measured anew.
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

    // The list's cards: one copy per look serves every card, each look gets its own, and the shadow below the card
    // comes along at any place in the list.
    void shadowedCardsInAList()
    {
        const FrameCache::Look plain{theme::cardFill,   theme::cardBorder,      qreal(theme::cardRadius), 0,
                                     theme::cardShadow, theme::cardShadowOffset};
        FrameCache::Look selected = plain;
        selected.fill = theme::selectedFill;
        selected.border = theme::primary;
        const QSize canvas(260, 260);
        const QList<std::pair<QRect, FrameCache::Look>> cards{
            {QRect(10, 10, 200, 60), plain}, {QRect(10, 90, 200, 60), selected}, {QRect(30, 170, 200, 60), plain}};
        for (qreal ratio : {1.0, 2.0}) {
            QImage copied(canvas * ratio, QImage::Format_ARGB32_Premultiplied);
            copied.setDevicePixelRatio(ratio);
            copied.fill(Qt::white);
            QImage direct = copied;
            QPainter viaCache(&copied);
            QPainter drawn(&direct);
            drawn.setRenderHint(QPainter::Antialiasing);
            for (const auto& [area, look] : cards) {
                FrameCache::paint(viaCache, area, look);
                const QRectF box = QRectF(area).adjusted(0.5, 0.5, -0.5, -0.5);
                drawn.setPen(Qt::NoPen);
                drawn.setBrush(look.shadow);
                drawn.drawRoundedRect(box.translated(0, look.shadowOffset), look.radius, look.radius);
                drawn.setPen(QPen(look.border, 1));
                drawn.setBrush(look.fill);
                drawn.drawRoundedRect(box, look.radius, look.radius);
            }
            viaCache.end();
            drawn.end();
            // Copies are composed onto the page rather than drawn on it: edge pixels may differ by a rounding step.
            for (int y = 0; y < copied.height(); ++y) {
                for (int x = 0; x < copied.width(); ++x) {
                    const QColor a = copied.pixelColor(x, y);
                    const QColor b = direct.pixelColor(x, y);
                    const int diff = std::max(
                        {std::abs(a.red() - b.red()), std::abs(a.green() - b.green()), std::abs(a.blue() - b.blue())});
                    QVERIFY2(diff <= 3, qPrintable(QStringLiteral("pixel %1,%2 at %3x: %4 against %5")
                                                       .arg(x)
                                                       .arg(y)
                                                       .arg(ratio)
                                                       .arg(a.name(), b.name())));
                }
            }
            // The selected card really is another colour inside, not a copy of the plain one.
            QCOMPARE(copied.pixelColor(QPoint(110, 120) * ratio).rgb(), theme::selectedFill.rgb());
            QCOMPARE(copied.pixelColor(QPoint(110, 40) * ratio).rgb(), theme::cardFill.rgb());
        }
    }

    // Controls drawn once per look: every value, check state and accent gets its own copy, and coming back to a
    // look gives the same picture again.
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

QTEST_MAIN(TestFrameCache)
#include "tst_framecache.moc"
