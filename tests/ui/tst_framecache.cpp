// Boxes drawn once and copied: what is copied must be what drawing the box at the widget's current size and colours
// gives, after any resize or colour change.
#include "ui/InfoValue.h"
#include "ui/SectionCard.h"
#include "ui/Theme.h"

#include <QPainter>
#include <QtTest>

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
};

QTEST_MAIN(TestFrameCache)
#include "tst_framecache.moc"
