// The copies kept in QPixmapCache: the card outlines and the device pictures. A copy must be what drawing it afresh
// gives, so every input the drawing reads must be part of its key: two looks that differ in one input only, drawn one
// after the other, must each come out as drawn alone on an empty cache.
#include "ui/DevicePictures.h"
#include "ui/FrameCache.h"
#include "ui/Theme.h"

#include <QDir>
#include <QPainter>
#include <QPixmapCache>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>

using namespace joyra;

namespace {

// One picture as the screen gets it, drawn through the cache.
using Render = std::function<QImage()>;

QImage canvas(qreal ratio)
{
    QImage image(QSize(280, 140) * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::white);
    return image;
}

Render frame(const QRect& area, const FrameCache::Look& look, qreal ratio = 1.0)
{
    return [=] {
        QImage image = canvas(ratio);
        QPainter painter(&image);
        FrameCache::paint(painter, area, look);
        painter.end();
        return image;
    };
}

// The picture as a list card draws it, on a canvas of its own pixel ratio.
Render picture(const QString& folder, const QString& fileName, int logicalSize, qreal ratio)
{
    return [=] {
        // Only a change of folder: choosing one starts the pictures' cache anew.
        if (devicePictureFolder() != QDir::cleanPath(folder))
            setDevicePictureFolder(folder);
        const QPixmap pixmap = devicePicture(fileName, logicalSize, ratio);
        QImage image = canvas(ratio);
        QPainter painter(&image);
        painter.drawPixmap(QPoint(10, 10), pixmap);
        painter.end();
        return image;
    };
}

} // namespace

Q_DECLARE_METATYPE(Render)

class TestFrameCache : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(_otherFolder.isValid());
        // Another folder with a picture of the same name: a solid square, unlike the real one.
        QImage solid(96, 96, QImage::Format_ARGB32);
        solid.fill(QColor(30, 120, 200));
        QVERIFY(solid.save(_otherFolder.filePath(QStringLiteral("hopmat1.png")), "PNG"));
    }
    void cleanupTestCase() { setDevicePictureFolder(QString()); }

    void everyInputOfACopyIsInItsKey_data()
    {
        QTest::addColumn<Render>("first");
        QTest::addColumn<Render>("second");

        // The list's card as the delegate asks for it: plain, hovered, selected; focus is drawn over the copy.
        const FrameCache::Look card{theme::cardFill,   theme::cardBorder,      qreal(theme::cardRadius), 0,
                                    theme::cardShadow, theme::cardShadowOffset};
        FrameCache::Look hovered = card;
        hovered.fill = theme::cardHoverFill;
        hovered.border = theme::cardHoverBorder;
        FrameCache::Look selected = card;
        selected.fill = theme::selectedFill;
        selected.border = theme::primary;
        // A page's section card: no shadow, a gap below.
        const FrameCache::Look section{
            theme::cardFill, theme::cardBorder, qreal(theme::cardRadius), theme::sectionCardGap, {}, 0};
        const QRect area(10, 10, 240, 90);

        const auto with = [](FrameCache::Look look, auto change) {
            change(look);
            return look;
        };
        QTest::newRow("hovered card") << frame(area, card) << frame(area, hovered);
        QTest::newRow("selected card") << frame(area, hovered) << frame(area, selected);
        QTest::newRow("fill") << frame(area, card)
                              << frame(area, with(card, [](auto& l) { l.fill = QColor(250, 240, 200); }));
        QTest::newRow("border") << frame(area, card)
                                << frame(area, with(card, [](auto& l) { l.border = theme::primary; }));
        QTest::newRow("radius") << frame(area, card) << frame(area, with(card, [](auto& l) { l.radius = 20; }));
        QTest::newRow("bottom gap") << frame(area, section)
                                    << frame(area, with(section, [](auto& l) { l.bottomGap = 30; }));
        QTest::newRow("shadow colour") << frame(area, card)
                                       << frame(area, with(card, [](auto& l) { l.shadow = QColor(255, 0, 0); }));
        QTest::newRow("shadow offset") << frame(area, card)
                                       << frame(area, with(card, [](auto& l) { l.shadowOffset = 6; }));
        QTest::newRow("no shadow") << frame(area, card)
                                   << frame(area, with(card, [](auto& l) { l.shadow = QColor(); }));
        QTest::newRow("width") << frame(area, card) << frame(area.adjusted(0, 0, 20, 0), card);
        QTest::newRow("height") << frame(area, card) << frame(area.adjusted(0, 0, 0, 20), card);
        QTest::newRow("pixel ratio") << frame(area, card, 1.0) << frame(area, card, 2.0);
        QTest::newRow("section pixel ratio") << frame(area, section, 2.0) << frame(area, section, 1.0);

        const QString folder = devicePictureFolder();
        const QString other = _otherFolder.path();
        QTest::newRow("picture name") << picture(folder, "hopmat1.png", 48, 1.0)
                                      << picture(folder, "munto1.png", 48, 1.0);
        QTest::newRow("picture size") << picture(folder, "munto2.png", 48, 1.0)
                                      << picture(folder, "munto2.png", 64, 1.0);
        QTest::newRow("picture ratio") << picture(folder, "munto3.png", 48, 1.0)
                                       << picture(folder, "munto3.png", 48, 2.0);
        QTest::newRow("picture folder") << picture(folder, "hopmat1.png", 48, 2.0)
                                        << picture(other, "hopmat1.png", 48, 2.0);
        QTest::newRow("missing picture") << picture(folder, "hopmat2.png", 48, 1.0)
                                         << picture(folder, "nothing.png", 48, 1.0);
        QTest::newRow("placeholder size")
            << picture(folder, "nothing.png", 48, 1.0) << picture(folder, "../x.png", 64, 1.0);
    }
    void everyInputOfACopyIsInItsKey()
    {
        QFETCH(Render, first);
        QFETCH(Render, second);
        QPixmapCache::clear();
        const QImage firstAlone = first();
        QPixmapCache::clear();
        const QImage secondAlone = second();
        // The two looks really differ, or the row shows nothing.
        QVERIFY(firstAlone != secondAlone);

        // Drawn one after the other, the second must not be served the first one's copy.
        QPixmapCache::clear();
        QCOMPARE(first(), firstAlone);
        QCOMPARE(second(), secondAlone);
        // And back: the first one's copy is still its own.
        QCOMPARE(first(), firstAlone);
    }

private:
    QTemporaryDir _otherFolder;
};

QTEST_MAIN(TestFrameCache)
#include "tst_framecache.moc"
