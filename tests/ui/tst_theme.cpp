// The application's look: one font for Latin and Hangul, one primary colour, a focus ring on every control, and
// style sheets only from the theme.
#include "ui/AccentRadio.h"
#include "ui/AccentSlider.h"
#include "ui/Selector.h"
#include "ui/Theme.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRawFont>
#include <QTest>
#include <QTextLayout>
#include <QToolButton>

using namespace joyra;

namespace {

// Pixels within a small distance of the colour, so antialiased edges of a ring count too.
int pixelsNear(const QImage& image, const QColor& colour)
{
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    int count = 0;
    for (int y = 0; y < argb.height(); ++y) {
        for (int x = 0; x < argb.width(); ++x) {
            const QRgb p = argb.pixel(x, y);
            if (std::abs(qRed(p) - colour.red()) + std::abs(qGreen(p) - colour.green()) +
                    std::abs(qBlue(p) - colour.blue()) <=
                24)
                ++count;
        }
    }
    return count;
}

// The family a text is actually drawn in, glyph run by glyph run.
QStringList drawnFamilies(const QString& text, const QFont& font)
{
    QTextLayout layout(text, font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    QStringList families;
    for (const QGlyphRun& run : layout.glyphRuns()) {
        const QString family = run.rawFont().familyName();
        if (!families.contains(family))
            families << family;
    }
    return families;
}

} // namespace

class TestTheme : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void latinAndHangulShareOneFamilyAtTheBaseSize();
    void boldIsAWeightTheFamilyHas();
    void onePrimaryColour();
    void focusRingOnEveryControl_data();
    void focusRingOnEveryControl();
};

void TestTheme::initTestCase()
{
    theme::applyTheme();
}

void TestTheme::latinAndHangulShareOneFamilyAtTheBaseSize()
{
    const QFont font = QApplication::font();
    QCOMPARE(font.families(), theme::fontFamilies());
    QCOMPARE(font.pointSizeF(), theme::basePointSize);
    // A widget made after the theme starts from it, whatever style sheet rule applies to it.
    QPushButton button(QStringLiteral("저장하고 계속하기"));
    button.ensurePolished();
    QCOMPARE(button.font().families(), theme::fontFamilies());
    // One of the listed families is installed here (the setup installs it) and draws Latin and Hangul alike.
    const QStringList drawn = drawnFamilies(QStringLiteral("Serial Number 시리얼 번호 입력 UUID: 0000-0042"), font);
    QCOMPARE(drawn.size(), 1);
    QVERIFY2(theme::fontFamilies().contains(drawn.first()), qPrintable(drawn.join(QLatin1Char(','))));
}

void TestTheme::boldIsAWeightTheFamilyHas()
{
    QFont bold = QApplication::font();
    bold.setBold(true);
    const QFontInfo info(bold);
    QVERIFY(info.bold());
    QVERIFY(theme::fontFamilies().contains(info.family()));
    // A real bold face, not one made up from the regular: asked for the button's weight, the database has it.
    QVERIFY2(QFontDatabase::styles(info.family()).contains(QStringLiteral("Bold")),
             qPrintable(QFontDatabase::styles(info.family()).join(QLatin1Char(','))));
    QVERIFY(QFontDatabase::bold(info.family(), QStringLiteral("Bold")));
    // The primary button's label asks for exactly that weight.
    QPushButton button(QStringLiteral("저장하고 계속하기"));
    theme::setRole(&button, theme::primaryButton);
    button.ensurePolished();
    QCOMPARE(button.font().weight(), QFont::Bold);
    QCOMPARE(drawnFamilies(button.text(), button.font()), QStringList{info.family()});
}

void TestTheme::onePrimaryColour()
{
    const QPalette palette = QApplication::palette();
    QCOMPARE(palette.color(QPalette::Highlight), theme::primary);
    QCOMPARE(palette.color(QPalette::Link), theme::primary);
    // The primary button is filled with it.
    QPushButton button(QStringLiteral("적용"));
    theme::setRole(&button, theme::primaryButton);
    button.resize(120, 44);
    const QImage image = button.grab().toImage();
    QCOMPARE(image.pixelColor(image.width() / 2, 3), theme::primary);
}

void TestTheme::focusRingOnEveryControl_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QColor>("ring");
    // One primary colour: the ring is drawn in it, except on a button filled with it.
    QTest::newRow("button") << QStringLiteral("button") << theme::primary;
    QTest::newRow("primary button") << QStringLiteral("primary") << theme::focusRingOnPrimary;
    QTest::newRow("text field") << QStringLiteral("field") << theme::primary;
    QTest::newRow("app bar button") << QStringLiteral("tool") << theme::primary;
    QTest::newRow("selector") << QStringLiteral("selector") << theme::primary;
    QTest::newRow("radio") << QStringLiteral("radio") << theme::primary;
    QTest::newRow("slider") << QStringLiteral("slider") << theme::primary;
}

void TestTheme::focusRingOnEveryControl()
{
    QFETCH(QString, kind);
    QFETCH(QColor, ring);
    QWidget window;
    auto* layout = new QHBoxLayout(&window);
    auto* other = new QLineEdit(&window);
    layout->addWidget(other);
    QWidget* control = nullptr;
    if (kind == QLatin1String("button") || kind == QLatin1String("primary")) {
        auto* button = new QPushButton(QStringLiteral("저장하고 계속하기"), &window);
        if (kind == QLatin1String("primary"))
            theme::setRole(button, theme::primaryButton);
        button->setMinimumHeight(theme::buttonHeight);
        control = button;
    } else if (kind == QLatin1String("field")) {
        auto* field = new QLineEdit(QStringLiteral("ABC123"), &window);
        theme::setRole(field, theme::outlinedField);
        control = field;
    } else if (kind == QLatin1String("tool")) {
        auto* tool = new QToolButton(&window);
        tool->setText(QStringLiteral("R"));
        tool->setAutoRaise(true);
        tool->setFocusPolicy(Qt::StrongFocus);
        control = tool;
    } else if (kind == QLatin1String("selector")) {
        auto* selector = new Selector(&window);
        selector->addItems({QStringLiteral("전체"), QStringLiteral("문토")});
        control = selector;
    } else if (kind == QLatin1String("radio")) {
        control = new AccentRadio(theme::hopmatAccent, &window);
    } else {
        auto* slider = new AccentSlider(theme::hopmatAccent, &window);
        slider->setRange(0, 20);
        slider->setValue(7);
        control = slider;
    }
    layout->addWidget(control);
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));

    other->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(other->hasFocus());
    const QImage without = control->grab().toImage();
    // Not by Tab: a field would select its text in the same colour and hide a missing ring.
    control->setFocus(Qt::OtherFocusReason);
    QTRY_VERIFY(control->hasFocus());
    const QImage with = control->grab().toImage();
    // A ring of two pixels round a control adds at least its height twice over in the ring's colour.
    const int added = pixelsNear(with, ring) - pixelsNear(without, ring);
    QVERIFY2(added >= 2 * control->height(), qPrintable(QStringLiteral("%1 ring pixels added to a %2x%3 control")
                                                            .arg(added)
                                                            .arg(control->width())
                                                            .arg(control->height())));
}

QTEST_MAIN(TestTheme)
#include "tst_theme.moc"
