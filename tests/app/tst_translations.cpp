#include "app/Language.h"
#include "signin/SerialInputScreen.h"
#include "support/BuildPaths.h"
#include "zone/ZoneSession.h"

#include <QAbstractButton>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QTranslator>
#include <QXmlStreamReader>

#include <memory>

using namespace joyra;

namespace {

// One entry of a Qt Linguist file, as lupdate keys it.
struct Entry
{
    QString context;
    QString source;
    QString comment;
    // Must be known before the translation element is read: a plural message keeps its texts in
    // numerusform children, any other keeps one text directly.
    bool numerus = false;
    // The translation's type attribute: empty for a finished one, else "unfinished", "vanished" or "obsolete".
    QString type;
    // One text, or one per plural form.
    QStringList translations;

    // The separator keeps the fields apart: without it, context "ab" with source "c" would give
    // the same key as "a" with "bc". The comment counts too, so equal sources with different
    // comments stay separate entries.
    QString key() const { return context + QLatin1Char('\x1f') + source + QLatin1Char('\x1f') + comment; }
    QString name() const { return QStringLiteral("%1: \"%2\"").arg(context, source); }
};

// Reads the file in one forward pass and returns the messages in file order. A message is stored
// when its translation element is reached, so source and comment have to come before it, and a
// message without that element is left out. The error text is written only on failure: pass a
// valid pointer to an empty string and check it afterwards, because a parse error still returns
// the entries read so far.
QList<Entry> readTs(const QString& path, QString* error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("%1: %2").arg(path, file.errorString());
        return {};
    }
    QList<Entry> entries;
    QXmlStreamReader xml(&file);
    QString context;
    Entry entry;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement())
            continue;
        const auto name = xml.name();
        if (name == u"context") {
            // A context without a name must not pass its messages off as belonging to the one
            // before.
            context.clear();
        } else if (name == u"name") {
            context = xml.readElementText();
        } else if (name == u"message") {
            // One variable serves every message, so it starts blank here; otherwise the comment or
            // translations of the last message would carry over.
            entry = Entry{};
            entry.context = context;
            entry.numerus = xml.attributes().value(QLatin1String("numerus")) == u"yes";
        } else if (name == u"source") {
            entry.source = xml.readElementText();
        } else if (name == u"comment") {
            entry.comment = xml.readElementText();
        } else if (name == u"translation") {
            entry.type = xml.attributes().value(QLatin1String("type")).toString();
            if (entry.numerus) {
                // Stops at the closing tag of the translation. Other children are skipped whole,
                // so the loop stays on the direct children.
                while (xml.readNextStartElement()) {
                    if (xml.name() == u"numerusform")
                        entry.translations << xml.readElementText();
                    else
                        xml.skipCurrentElement();
                }
            } else {
                entry.translations << xml.readElementText();
            }
            entries << entry;
        }
    }
    // The loop above also ends on a parse error, so this check is what tells a broken file from a
    // complete one.
    if (xml.hasError())
        *error = QStringLiteral("%1: line %2: %3").arg(path).arg(xml.lineNumber()).arg(xml.errorString());
    return entries;
}

// The placeholders a text fills in at run time, each once however often it appears.
QSet<QString> placeholders(const QString& text)
{
    // One or two digits, or n for a plural count: "%1 of %2, %1" gives the set {%1, %2}. A set
    // also lets a translation put its values in another order.
    static const QRegularExpression pattern(QStringLiteral("%(\\d{1,2}|n)"));
    QSet<QString> found;
    for (const QRegularExpressionMatch& match : pattern.globalMatch(text))
        found << match.captured(0);
    return found;
}

bool hasHangul(const QString& text)
{
    for (const QChar c : text) {
        // Whole syllables, then the two blocks of single letters. 저, for instance, is U+C800 and
        // falls in the first range. All three ranges fit in one UTF-16 unit, so checking each
        // QChar alone is enough.
        if ((c.unicode() >= 0xAC00 && c.unicode() <= 0xD7A3) || (c.unicode() >= 0x1100 && c.unicode() <= 0x11FF) ||
            (c.unicode() >= 0x3130 && c.unicode() <= 0x318F))
            return true;
    }
    return false;
}

// Every text the operator reads on a screen: labels, buttons, field hints.
QStringList visibleTexts(const QWidget* root)
{
    QStringList texts;
    for (const QLabel* label : root->findChildren<QLabel*>())
        texts << label->text();
    for (const QAbstractButton* button : root->findChildren<QAbstractButton*>())
        texts << button->text() << button->toolTip();
    for (const QLineEdit* field : root->findChildren<QLineEdit*>())
        texts << field->placeholderText();
    // Null and empty strings compare equal, so this drops unset tooltips and hints too, and the
    // size of the list counts real texts.
    texts.removeAll(QString());
    return texts;
}

} // namespace

class TestTranslations : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();

    void committedFileIsFinished();
    void translationsKeepWhatTheCodeFillsIn();
    void committedFileMatchesTheSources();
    void languageForLocale_data();
    void languageForLocale();
    void englishAndKoreanScreens();

private:
    // Filled by initTestCase. Qt Test runs no test function when that one fails, so the tests can
    // rely on a list that is not empty.
    QList<Entry> _committed;
};

void TestTranslations::initTestCase()
{
    QString error;
    _committed = readTs(joyra::test::buildPath("translationFile"), &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QVERIFY(!_committed.isEmpty());
}

void TestTranslations::committedFileIsFinished()
{
    QStringList faults;
    for (const Entry& entry : std::as_const(_committed)) {
        if (!entry.type.isEmpty())
            faults << QStringLiteral("%1 is %2").arg(entry.name(), entry.type);
        // Happens for a plural message without any form. A message without plurals gets one text
        // even when it is empty, which the check below catches.
        if (entry.translations.isEmpty())
            faults << QStringLiteral("%1 has no translation").arg(entry.name());
        for (const QString& text : entry.translations) {
            if (text.trimmed().isEmpty())
                faults << QStringLiteral("%1 has an empty translation").arg(entry.name());
            if (hasHangul(text))
                faults << QStringLiteral("%1 is still Korean in English: \"%2\"").arg(entry.name(), text);
        }
    }
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
}

void TestTranslations::translationsKeepWhatTheCodeFillsIn()
{
    // The code fills in %1, %2 and %n, and joins some texts to others: a translation that drops a placeholder loses a
    // value, and one that drops the space at a joint runs two words together.
    QStringList faults;
    for (const Entry& entry : std::as_const(_committed)) {
        for (const QString& text : entry.translations) {
            // Each plural form is held to this by itself: "One item" for a source with %n is a
            // fault, even if the other form has it.
            if (placeholders(text) != placeholders(entry.source))
                faults << QStringLiteral("%1: \"%2\" fills in other values").arg(entry.name(), text);
            // Only a space at the end and a line break at the start are compared: "Error:" for a
            // source that ends in ": " is a fault.
            if (entry.source.endsWith(QLatin1Char(' ')) != text.endsWith(QLatin1Char(' ')) ||
                entry.source.startsWith(QLatin1Char('\n')) != text.startsWith(QLatin1Char('\n')))
                faults << QStringLiteral("%1: \"%2\" has other spacing at its ends").arg(entry.name(), text);
        }
    }
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
}

void TestTranslations::committedFileMatchesTheSources()
{
    // A text added to the code without a translation, or one whose Korean changed, is missing from the committed file.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString fresh = dir.filePath(QStringLiteral("fresh.ts"));
    QProcess lupdate;
    lupdate.setProcessChannelMode(QProcess::MergedChannels);
    lupdate.start(joyra::test::buildPath("lupdate"),
                  {QStringLiteral("-silent"), QStringLiteral("-locations"), QStringLiteral("none"),
                   QStringLiteral("-source-language"), QStringLiteral("ko"), QStringLiteral("-target-language"),
                   QStringLiteral("en"), joyra::test::buildPath("sourceDir"), QStringLiteral("-ts"), fresh});
    QVERIFY2(lupdate.waitForFinished(120000), "lupdate did not finish");
    QVERIFY2(lupdate.exitStatus() == QProcess::NormalExit && lupdate.exitCode() == 0,
             qPrintable(QString::fromUtf8(lupdate.readAll())));

    QString error;
    const QList<Entry> found = readTs(fresh, &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QVERIFY(!found.isEmpty());

    QSet<QString> committedKeys;
    for (const Entry& entry : std::as_const(_committed))
        committedKeys << entry.key();
    QSet<QString> foundKeys;
    QStringList faults;
    for (const Entry& entry : found) {
        foundKeys << entry.key();
        if (!committedKeys.contains(entry.key()))
            faults << QStringLiteral("not translated: %1").arg(entry.name());
    }
    for (const Entry& entry : std::as_const(_committed)) {
        if (!foundKeys.contains(entry.key()))
            faults << QStringLiteral("no longer in the code: %1").arg(entry.name());
    }
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n')) +
                                          QStringLiteral("\nRun: cmake --build build --target update_translations")));
}

void TestTranslations::languageForLocale_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<Language>("language");
    QTest::newRow("Korean in Korea") << QStringLiteral("ko_KR") << Language::Korean;
    QTest::newRow("Korean alone") << QStringLiteral("ko") << Language::Korean;
    QTest::newRow("English in the US") << QStringLiteral("en_US") << Language::English;
    // The language part decides, not the country.
    QTest::newRow("English in Korea") << QStringLiteral("en_KR") << Language::English;
    QTest::newRow("Japanese") << QStringLiteral("ja_JP") << Language::English;
    // No language chosen at all: the default, Korean.
    QTest::newRow("C") << QStringLiteral("C") << Language::Korean;
    QTest::newRow("POSIX") << QStringLiteral("POSIX") << Language::Korean;
}

void TestTranslations::languageForLocale()
{
    QFETCH(QString, locale);
    QFETCH(Language, language);
    // The qualifier is needed: inside this class the plain name finds the test slot, which hides
    // the function under test.
    QCOMPARE(joyra::languageForLocale(QLocale(locale)), language);
}

void TestTranslations::englishAndKoreanScreens()
{
    ZoneSession session{BrokerEndpoint{}};
    session.setAppUuid16(QStringLiteral("0000000000000042"));
    const auto saveButton = [](const QWidget& screen) {
        return screen.findChild<QPushButton*>(QStringLiteral("saveButton"));
    };

    {
        QString failure;
        // The caller owns the translator, and it works only while this pointer lives. The screen
        // is built after it, so its texts are looked up in English.
        const std::unique_ptr<QTranslator> english = applyLanguage(Language::English, &failure);
        QVERIFY2(english, qPrintable(failure));
        QCOMPARE(QLocale().language(), QLocale::English);
        const SerialInputScreen screen(session, [](const QString&) {});
        QVERIFY(saveButton(screen));
        QCOMPARE(saveButton(screen)->text(), QStringLiteral("Save and continue"));
        const QStringList texts = visibleTexts(&screen);
        // Without this, a screen with hardly any text would pass the loop below.
        QVERIFY(texts.size() > 3);
        for (const QString& text : texts)
            QVERIFY2(!hasHangul(text), qPrintable(text));
    }

    // The English translator is gone with its owner; Korean installs none.
    QVERIFY(!applyLanguage(Language::Korean));
    QCOMPARE(QLocale().language(), QLocale::Korean);
    const SerialInputScreen screen(session, [](const QString&) {});
    QCOMPARE(saveButton(screen)->text(), QStringLiteral("저장하고 계속하기"));
}

// The screens are widgets, so the test needs a full application object, not the guiless main.
QTEST_MAIN(TestTranslations)
#include "tst_translations.moc"
