#include "core/CsvWriter.h"

#include <QBuffer>
#include <QtTest>

using joyra::CsvWriter;

class TestCsvWriter : public QObject
{
    Q_OBJECT
private slots:
    void hostileCells_data();
    void hostileCells();
    void fileStartsWithOneMarkAndEndsRowsWithCrlf();
    void reportsAShortWrite();
};

void TestCsvWriter::hostileCells_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("plain") << QStringLiteral("패드 2") << QByteArray("\xED\x8C\xA8\xEB\x93\x9C 2");
    QTest::newRow("empty") << QString() << QByteArray();
    QTest::newRow("comma") << QStringLiteral("a,b") << QByteArray("\"a,b\"");
    QTest::newRow("quote") << QStringLiteral("say \"hi\"") << QByteArray("\"say \"\"hi\"\"\"");
    QTest::newRow("line feed") << QStringLiteral("one\ntwo") << QByteArray("\"one\ntwo\"");
    QTest::newRow("crlf inside") << QStringLiteral("one\r\ntwo") << QByteArray("\"one\r\ntwo\"");
    QTest::newRow("formula") << QStringLiteral("=cmd|' /C calc'!A0") << QByteArray("'=cmd|' /C calc'!A0");
    QTest::newRow("formula with comma") << QStringLiteral("=HYPERLINK(\"http://x\",\"y\")")
                                        << QByteArray("\"'=HYPERLINK(\"\"http://x\"\",\"\"y\"\")\"");
    QTest::newRow("plus") << QStringLiteral("+1+1") << QByteArray("'+1+1");
    QTest::newRow("minus") << QStringLiteral("-2+3") << QByteArray("'-2+3");
    QTest::newRow("at") << QStringLiteral("@SUM(A1)") << QByteArray("'@SUM(A1)");
    QTest::newRow("tab") << QStringLiteral("\t=1") << QByteArray("'\t=1");
    QTest::newRow("carriage return") << QStringLiteral("\r=1") << QByteArray("\"'\r=1\"");
    QTest::newRow("equals later") << QStringLiteral("a=b") << QByteArray("a=b");
    QTest::newRow("space before formula") << QStringLiteral(" =1") << QByteArray(" =1");
    // Direction controls and emoji are the text's own; they go out as their UTF-8 bytes.
    QTest::newRow("bidi override") << QStringLiteral("\u202Eabc")
                                   << QByteArray("\xE2\x80\xAE"
                                                 "abc");
    QTest::newRow("emoji") << QStringLiteral("\U0001F600") << QByteArray("\xF0\x9F\x98\x80");
}

void TestCsvWriter::hostileCells()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);
    QCOMPARE(CsvWriter::cell(text).toUtf8(), bytes);
}

void TestCsvWriter::fileStartsWithOneMarkAndEndsRowsWithCrlf()
{
    QBuffer buffer;
    QVERIFY(buffer.open(QIODevice::WriteOnly));
    CsvWriter writer(buffer);
    QVERIFY(writer.writeRow({QStringLiteral("시간"), QStringLiteral("=1"), QStringLiteral("a,b")}));
    QVERIFY(writer.writeRow({QString(), QStringLiteral("x")}));
    QCOMPARE(buffer.data(), QByteArray("\xEF\xBB\xBF\xEC\x8B\x9C\xEA\xB0\x84,'=1,\"a,b\"\r\n,x\r\n"));
}

void TestCsvWriter::reportsAShortWrite()
{
    QBuffer buffer;
    // Never opened for writing: nothing goes out, and the writer says so.
    CsvWriter writer(buffer);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(".*"));
    QVERIFY(!writer.writeRow({QStringLiteral("a")}));
}

QTEST_GUILESS_MAIN(TestCsvWriter)
#include "tst_csvwriter.moc"
