// The nickname dialog: its input filter counted in the UTF-16 units its final check counts, cut only between
// user-perceived characters, its counter, the clear button decided once, the two buttons that alone close it, an
// over-long nickname kept in the open dialog, and typing through an input method.
#include "devicepage/NicknameDialog.h"
#include "ui/Graphemes.h"
#include "ui/Theme.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QToolButton>
#include <QtTest>

using namespace joyra;

namespace {

// These samples are each one user-perceived character but take 4, 4, 8, 2 and 3 UTF-16 units in
// the order declared. A limit of ten units therefore holds 2, 2, 1, 5 and 3 of them, and the
// expected results in the tables below follow from that.
const QString thumbsUpMedium = QStringLiteral("\U0001F44D\U0001F3FD"); // 👍🏽: emoji and skin tone
const QString korea = QStringLiteral("\U0001F1F0\U0001F1F7");          // 🇰🇷: two regional indicators
const QString family = QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467"); // 👨‍👩‍👧
const QString eAcute = QStringLiteral("e\u0301");                                    // e + combining acute
const QString jamo = QStringLiteral("\u1100\u1161\u11A8"); // ᄀ ᅡ ᆨ: one syllable in jamo

QString repeat(const QString& piece, int times)
{
    QString out;
    for (int i = 0; i < times; ++i)
        out += piece;
    return out;
}

// Delivers finished text as an input method does: an event with an empty preedit and a commit
// string, which also ends a running composition. sendEvent works synchronously, so the field can
// be checked on the next line, and the event may live on the stack.
void commit(QWidget* field, const QString& text)
{
    QInputMethodEvent event(QString(), {});
    event.setCommitString(text);
    QApplication::sendEvent(field, &event);
}

// Shows text that is still being composed. A later preedit replaces the earlier one instead of
// adding to it, so a syllable grows by calling this repeatedly. The attribute puts a visible
// cursor (length 1) behind the preedit.
void compose(QWidget* field, const QString& preedit)
{
    QInputMethodEvent event(preedit, {QInputMethodEvent::Attribute(QInputMethodEvent::Cursor, preedit.size(), 1)});
    QApplication::sendEvent(field, &event);
}

} // namespace

// The tests go from the inside out: first the grapheme helpers and the filter as plain functions,
// then the dialog driven by keys, clipboard, mouse and input method events. A slot ending in _data
// supplies the rows for the slot of the same name. The dialogs are local to their tests, so no
// field text or result carries over, and the outcome is read from the finished signal together
// with nickname().
class TestNicknameDialog : public QObject
{
    Q_OBJECT

private slots:
    // Runs once before the other slots, so the dialogs are built with the theme already in place.
    void initTestCase() { theme::applyTheme(); }

    void graphemeCounting_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("characters");
        QTest::newRow("empty") << QString() << 0;
        QTest::newRow("ASCII") << "1set" << 4;
        QTest::newRow("Hangul syllables") << "거실오른쪽" << 5;
        QTest::newRow("Hangul in jamo") << jamo + jamo << 2;
        QTest::newRow("emoji with skin tone") << thumbsUpMedium << 1;
        QTest::newRow("two flags") << korea + korea << 2;
        QTest::newRow("ZWJ family") << family << 1;
        // Five units but three characters: two letters with their accents, then the x.
        QTest::newRow("combining mark") << eAcute + eAcute + "x" << 3;
        QTest::newRow("two combining marks") << "a\u0300\u0301" << 1;
        QTest::newRow("right-to-left") << "שלום" << 4;
    }
    void graphemeCounting()
    {
        QFETCH(QString, text);
        QFETCH(int, characters);
        QCOMPARE(graphemes::count(text), characters);
        // Cutting the doubled text after its first half must give that half back unit for unit.
        // Two flags doubled are 16 units, for example, and the first 2 characters are the first 8
        // units. This works because in no row does the end of the text merge with its own
        // beginning into one character.
        QCOMPARE(graphemes::left(text + text, characters), text);
    }

    // "before" is the field's text ahead of the edit, "after" what the edit would make of it, and
    // "result" what the filter lets stand.
    void filter_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<bool>("selection");
        QTest::addColumn<QString>("after");
        QTest::addColumn<QString>("result");
        QTest::addColumn<int>("cursorAfter"); // -1: at the end of "after"
        const QString ten = QStringLiteral("0123456789");
        QTest::newRow("within the limit") << "" << false << "거실"
                                          << "거실" << -1;
        QTest::newRow("eleventh char ignored at 10") << ten << false << ten + "x" << ten << -1;
        QTest::newRow("eleventh Hangul ignored at 10") << "가나다라마바사아자차" << false << "가나다라마바사아자차카"
                                                       << "가나다라마바사아자차" << -1;
        // Here the selection flag is set and the eleven units are cut from the end: the new x
        // stays and the 9 goes.
        QTest::newRow("at 10 with a selection: cut") << ten << true << "x" + ten << "x012345678" << -1;
        QTest::newRow("paste of 15 into empty: first 10") << "" << false << "abcdefghijklmno"
                                                          << "abcdefghij" << -1;
        QTest::newRow("paste into 5: cut") << "abcde" << false << "abcde123456789"
                                           << "abcde12345" << -1;
        // Emoji take two to four units each, so fewer fit: whole ones only, never half a surrogate pair.
        QTest::newRow("emoji with a tone: two fit")
            << "" << false << repeat(thumbsUpMedium, 10) << repeat(thumbsUpMedium, 2) << -1;
        // Nine units plus a surrogate pair make eleven. One unit is free, but half an emoji is no
        // character, so the field stays at nine.
        QTest::newRow("emoji after 9 units: refused whole") << "123456789" << false << "123456789😀"
                                                            << "123456789" << -1;
        // A plain cut at ten units would keep two flags and a lone regional indicator. That is
        // valid UTF-16 but not a whole flag, so the result stops at eight units.
        QTest::newRow("flags: two fit") << "" << false << repeat(korea, 12) << repeat(korea, 2) << -1;
        // One family is eight units. A cut at ten would add the first person of the second family,
        // which is a complete emoji by itself but only a part of this character.
        QTest::newRow("ZWJ family: one fits") << "" << false << repeat(family, 2) << family << -1;
        QTest::newRow("combining marks: five fit") << "" << false << repeat(eAcute, 11) << repeat(eAcute, 5) << -1;
        QTest::newRow("accented letters kept whole")
            << "" << false << "12345678" + eAcute + eAcute << "12345678" + eAcute << -1;
        // Typing at the start of a nearly full field keeps its end and refuses what does not fit.
        QTest::newRow("emoji typed at the start keeps the end") << "abcdefghi" << false << "😀abcdefghi"
                                                                << "abcdefghi" << 2;
        // Nine units grow to exactly ten, so the letter is accepted, and the cursor stands behind
        // it at 4.
        QTest::newRow("letter typed in the middle") << "abcdefghi" << false << "abcxdefghi"
                                                    << "abcxdefghi" << 4;
        QTest::newRow("line feed refused") << "ab" << false << "a\nb"
                                           << "ab" << -1;
        QTest::newRow("CR LF refused, rest kept") << "" << false << "1번\r\n세트"
                                                  << "1번세트" << -1;
        // Eleven units with the line feed, ten without it. The line feed must not use up room that
        // a digit needs.
        QTest::newRow("line breaks do not count") << "" << false << "0123456789\n"
                                                  << "0123456789" << -1;
        QTest::newRow("deleting at 10") << ten << false << "012345678"
                                        << "012345678" << -1;
        // A nickname loaded over the limit: an edit leaves its first 10 units.
        QTest::newRow("loaded 12, one deleted") << "가나다라마바사아자차카타" << false << "가나다라마바사아자차카"
                                                << "가나다라마바사아자차" << -1;
    }
    void filter()
    {
        QFETCH(QString, before);
        QFETCH(bool, selection);
        QFETCH(QString, after);
        QFETCH(QString, result);
        QFETCH(int, cursorAfter);
        // Turns the -1 of the table into a real position, because the filter is given the cursor
        // as it stands after the edit.
        const int cursor = cursorAfter < 0 ? int(after.size()) : cursorAfter;
        // The old cursor is passed as the end of "before" in all rows; what varies is the new one.
        const NicknameEdit edit = filterNicknameEdit(before, int(before.size()), selection, after, cursor);
        QCOMPARE(edit.text, result);
        // Holds for all rows, whatever their expected text. Because a cut can leave the text
        // shorter than the cursor position passed in (15 for the long paste, with a result of 10),
        // the returned cursor is checked against the returned text. Its exact place is tested
        // through the dialog further down.
        QVERIFY(edit.text.size() <= NicknameDialog::maxLength);
        QVERIFY(edit.cursor >= 0 && edit.cursor <= edit.text.size());
    }

    void opensFocusedWithHintAndHelper()
    {
        // Braces are needed here: with parentheses the line would declare a function taking a
        // function that returns QString, not a dialog.
        NicknameDialog dialog{QString()};
        // open() shows the dialog modally and returns at once. exec() would block in its own event
        // loop and the checks below would not run.
        dialog.open();
        // The application has no focus widget until one of its windows is active, so the focus
        // check has to wait for this.
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        QCOMPARE(dialog.windowTitle(), QStringLiteral("별명 설정"));
        QVERIFY(dialog.isModal());
        QCOMPARE(QApplication::focusWidget(), dialog.field());
        QCOMPARE(dialog.field()->placeholderText(), QStringLiteral("ex) 1번세트, 오른쪽"));
        auto* helper = dialog.findChild<QLabel*>(QStringLiteral("nicknameHelper"));
        QVERIFY(helper);
        QCOMPARE(helper->text(), QStringLiteral("비워두면 기기종류로 표시됩니다."));
        QVERIFY(helper->font().pointSizeF() < dialog.field()->font().pointSizeF());
        QCOMPARE(dialog.findChild<QPushButton*>(QStringLiteral("cancelButton"))->text(), QStringLiteral("취소"));
        QCOMPARE(dialog.findChild<QPushButton*>(QStringLiteral("applyButton"))->text(), QStringLiteral("적용"));
    }

    // The nickname given to the constructor decides: empty means no clear button, even once text
    // is typed, and a filled one means a button that remains after the field is emptied.
    void clearButtonDecidedOnce()
    {
        {
            NicknameDialog dialog{QString()};
            dialog.open();
            QVERIFY(!dialog.clearAction());
            QTest::keyClicks(dialog.field(), QStringLiteral("abc"));
            QVERIFY(!dialog.clearAction());
            // Looks for the button itself as well, not just for the action the dialog reports.
            QVERIFY(!dialog.findChild<QToolButton*>(QStringLiteral("clearNicknameButton")));
        }
        NicknameDialog dialog(QStringLiteral("거실"));
        dialog.open();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QVERIFY(dialog.clearAction());
        auto* clear = dialog.findChild<QToolButton*>(QStringLiteral("clearNicknameButton"));
        QVERIFY(clear);
        QCOMPARE(clear->toolTip(), QStringLiteral("지우기"));
        QTRY_VERIFY(clear->isVisible());
        QTest::mouseClick(clear, Qt::LeftButton);
        QCOMPARE(dialog.field()->text(), QString());
        // It stays, also on an empty field.
        QVERIFY(clear->isVisible());
        QVERIFY(dialog.isVisible());
        // The field still takes input after being cleared by the button.
        QTest::keyClicks(dialog.field(), QStringLiteral("x"));
        QCOMPARE(dialog.field()->text(), QStringLiteral("x"));
    }

    void typingAnEleventhCharacterChangesNothing()
    {
        NicknameDialog dialog(QStringLiteral("0123456789"));
        dialog.open();
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        // Moves to the end without marking text, so the x is an insertion into a full field and
        // not a replacement.
        dialog.field()->end(false);
        QTest::keyClicks(dialog.field(), QStringLiteral("x"));
        QCOMPARE(dialog.field()->text(), QStringLiteral("0123456789"));
        // In the middle too, and the cursor stays where it was.
        dialog.field()->setCursorPosition(3);
        QTest::keyClicks(dialog.field(), QStringLiteral("y"));
        QCOMPARE(dialog.field()->text(), QStringLiteral("0123456789"));
        // The refused key must not leave the cursor at 4, where an accepted one would have put it.
        QCOMPARE(dialog.field()->cursorPosition(), 3);
        // With the whole text selected, typing replaces it.
        dialog.field()->selectAll();
        // The selected ten units are replaced by one, so the limit is no obstacle.
        QTest::keyClicks(dialog.field(), QStringLiteral("z"));
        QCOMPARE(dialog.field()->text(), QStringLiteral("z"));
    }

    void pasteKeepsTheFirstTenWithoutLineBreaks()
    {
        NicknameDialog dialog{QString()};
        dialog.open();
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        QApplication::clipboard()->setText(QStringLiteral("가나다라마바사아자차카타파하거"));
        dialog.field()->paste();
        QCOMPARE(dialog.field()->text(), QStringLiteral("가나다라마바사아자차"));
        // Empties the field so the next paste has all ten units free; otherwise it would meet a
        // full field.
        dialog.field()->clear();
        QApplication::clipboard()->setText(QStringLiteral("1번\n세트\r\n"));
        dialog.field()->paste();
        QCOMPARE(dialog.field()->text(), QStringLiteral("1번세트"));
        dialog.field()->clear();
        // Inserting from code is limited as well: 12 pieces of 4 units are 48, of which two whole
        // pieces, 8 units, stay.
        dialog.field()->insert(repeat(thumbsUpMedium, 12));
        QCOMPARE(dialog.field()->text(), repeat(thumbsUpMedium, 2));
    }

    // Starts with nine syllables, so exactly one more fits: the first composition ends in an
    // accepted commit, the second in a refused one.
    void inputMethodCompositionIsNeverBroken()
    {
        NicknameDialog dialog(QStringLiteral("가나다라마바사아자"));
        dialog.open();
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        QLineEdit* field = dialog.field();
        field->end(false);
        QSignalSpy edited(field, &QLineEdit::textEdited);
        // A syllable being composed is not yet text: the filter does not see it, nothing is cut or reset.
        compose(field, QStringLiteral("ㅎ"));
        compose(field, QStringLiteral("하"));
        compose(field, QStringLiteral("한"));
        QCOMPARE(field->text(), QStringLiteral("가나다라마바사아자"));
        // Composing must not count as an edit. Changing the field's text at this point could end
        // the composition and lose the half-built syllable.
        QCOMPARE(edited.count(), 0);
        // The input method can still read at least the nine committed syllables as its context.
        QVERIFY(field->inputMethodQuery(Qt::ImSurroundingText).toString().size() >= 9);
        // Committed, it is the tenth character.
        commit(field, QStringLiteral("한"));
        QCOMPARE(field->text(), QStringLiteral("가나다라마바사아자한"));
        // An eleventh syllable composes on screen but is refused when committed.
        compose(field, QStringLiteral("글"));
        // The field is full, yet composing is not blocked; the limit applies when the text is
        // committed.
        QCOMPARE(field->text(), QStringLiteral("가나다라마바사아자한"));
        commit(field, QStringLiteral("글"));
        QCOMPARE(field->text(), QStringLiteral("가나다라마바사아자한"));
    }

    void onlyItsButtonsCloseIt()
    {
        NicknameDialog dialog(QStringLiteral("거실"));
        QSignalSpy finished(&dialog, &QDialog::finished);
        dialog.open();
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        // Escape goes to the dialog and to the field separately, because the key normally arrives
        // at the focused widget first and reaches the dialog only if that widget ignores it.
        QTest::keyClick(&dialog, Qt::Key_Escape);
        QTest::keyClick(dialog.field(), Qt::Key_Escape);
        // close() returns false when the dialog ignores its close event, so this covers closing by
        // the window system too.
        QVERIFY(!dialog.close());
        QVERIFY(dialog.isVisible());
        QCOMPARE(finished.count(), 0);
        QVERIFY(!(dialog.windowFlags() & Qt::WindowCloseButtonHint));
    }

    void cancelGivesNoResult()
    {
        NicknameDialog dialog(QStringLiteral("거실"));
        QSignalSpy finished(&dialog, &QDialog::finished);
        dialog.open();
        QTest::keyClicks(dialog.field(), QStringLiteral("abc"));
        QTest::mouseClick(dialog.findChild<QPushButton*>(QStringLiteral("cancelButton")), Qt::LeftButton);
        QCOMPARE(finished.count(), 1);
        // No value means cancelled. It must stay distinct from an empty nickname, which is a valid
        // answer.
        QVERIFY(!dialog.nickname().has_value());
        QVERIFY(!dialog.isVisible());
    }

    void applyGivesTheTrimmedText_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("result");
        // Eight units with the padding, so the limit cuts nothing before the spaces are trimmed.
        QTest::newRow("padded") << "  1번세트  "
                                << "1번세트";
        QTest::newRow("empty") << ""
                               << "";
        // Trimming leaves nothing, and the result is then an empty string that is present, not a
        // missing value.
        QTest::newRow("spaces only") << "   "
                                     << "";
        QTest::newRow("two emoji with a tone") << repeat(thumbsUpMedium, 2) << repeat(thumbsUpMedium, 2);
    }
    void applyGivesTheTrimmedText()
    {
        QFETCH(QString, typed);
        QFETCH(QString, result);
        NicknameDialog dialog{QString()};
        QSignalSpy finished(&dialog, &QDialog::finished);
        dialog.open();
        dialog.field()->insert(typed);
        QTest::mouseClick(dialog.findChild<QPushButton*>(QStringLiteral("applyButton")), Qt::LeftButton);
        QCOMPARE(finished.count(), 1);
        // The first argument of finished is the dialog's result code.
        QCOMPARE(finished.at(0).at(0).toInt(), int(QDialog::Accepted));
        QVERIFY(dialog.nickname().has_value());
        QCOMPARE(*dialog.nickname(), result);
    }

    // Typing one piece after another until the field refuses more: what stays is whole pieces, the counter says how
    // much room they take in the unit the final check uses, and "적용" takes exactly that.
    void typedIsWhatApplyTakes_data()
    {
        QTest::addColumn<QString>("piece");
        QTest::addColumn<int>("fits");
        QTest::newRow("ASCII") << "a" << 10;
        QTest::newRow("Hangul") << "가" << 10;
        // Three syllables take 9 units. The fourth would need 12, so one unit stays unused.
        QTest::newRow("Hangul in jamo") << jamo << 3;
        QTest::newRow("emoji") << "\U0001F600" << 5;
        QTest::newRow("emoji with a tone") << thumbsUpMedium << 2;
        QTest::newRow("emoji with ZWJ joiners") << family << 1;
        QTest::newRow("combining marks") << eAcute << 5;
    }
    void typedIsWhatApplyTakes()
    {
        QFETCH(QString, piece);
        QFETCH(int, fits);
        NicknameDialog dialog{QString()};
        QSignalSpy finished(&dialog, &QDialog::finished);
        dialog.open();
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        QCOMPARE(dialog.counter()->text(), QStringLiteral("0/10"));
        // Twelve is more than the largest "fits", so all rows run into refusals. Going through
        // commit() hands over a piece of several units in a single event.
        for (int i = 0; i < 12; ++i)
            commit(dialog.field(), piece);
        const QString kept = repeat(piece, fits);
        QCOMPARE(dialog.field()->text(), kept);
        // size() counts UTF-16 units, so two emoji with a tone read "8/10" and not "2/10".
        QCOMPARE(dialog.counter()->text(), QStringLiteral("%1/10").arg(kept.size()));
        QVERIFY(dialog.counter()->isVisible());
        QTest::mouseClick(dialog.findChild<QPushButton*>(QStringLiteral("applyButton")), Qt::LeftButton);
        QCOMPARE(finished.count(), 1);
        // The fallback makes a missing result fail with a readable text, where dereferencing an
        // empty optional would be undefined.
        QCOMPARE(dialog.nickname().value_or(QStringLiteral("<none>")), kept);
    }

    void overLongNicknameStaysInTheOpenDialog()
    {
        const QString twelve = QStringLiteral("가나다라마바사아자차카타");
        // Text given to the constructor is not cut. The limit acts on edits, which is how a field
        // can hold twelve at all.
        NicknameDialog dialog(twelve);
        QSignalSpy finished(&dialog, &QDialog::finished);
        dialog.open();
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        QCOMPARE(dialog.counter()->text(), QStringLiteral("12/10"));
        QVERIFY(!dialog.errorLabel()->isVisible());
        // Return asks for the same as "적용", and the final check turns it down because twelve is
        // over ten.
        QTest::keyClick(dialog.field(), Qt::Key_Return);
        // Still open, the text as it was, the reason inside the dialog.
        QCOMPARE(finished.count(), 0);
        QVERIFY(dialog.isVisible());
        QCOMPARE(dialog.field()->text(), twelve);
        QVERIFY(!dialog.nickname().has_value());
        QVERIFY(dialog.errorLabel()->isVisible());
        QCOMPARE(dialog.errorLabel()->text(), QStringLiteral("별명은 10자 이내로 입력해주세요."));
        QCOMPARE(QApplication::focusWidget(), dialog.field());
        // Shortened to fit, the reason goes and "적용" takes it.
        QTest::keyClick(dialog.field(), Qt::Key_Backspace);
        // One key press removes two syllables: Backspace leaves eleven, and the filter then cuts
        // that edit to the first ten.
        QCOMPARE(dialog.field()->text(), twelve.left(10));
        QCOMPARE(dialog.counter()->text(), QStringLiteral("10/10"));
        QVERIFY(!dialog.errorLabel()->isVisible());
        QTest::keyClick(dialog.field(), Qt::Key_Return);
        // The refused attempt did not emit finished, so this is the first and only one.
        QCOMPARE(finished.count(), 1);
        QCOMPARE(dialog.nickname().value_or(QString()), twelve.left(10));
    }

    void enterApplies()
    {
        NicknameDialog dialog(QStringLiteral(" 거실 "));
        QSignalSpy finished(&dialog, &QDialog::finished);
        dialog.open();
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        QTest::keyClick(dialog.field(), Qt::Key_Return);
        QCOMPARE(finished.count(), 1);
        // The spaces around the loaded nickname are trimmed on this way out too.
        QCOMPARE(dialog.nickname().value_or(QStringLiteral("<none>")), QStringLiteral("거실"));
    }
};

QTEST_MAIN(TestNicknameDialog)
#include "tst_nicknamedialog.moc"
