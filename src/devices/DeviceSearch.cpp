#include "devices/DeviceSearch.h"

#include "protocol/DisplayText.h"

namespace joyra {

namespace {

constexpr char16_t firstSyllable = 0xAC00;
constexpr char16_t lastSyllable = 0xD7A3;
// Syllables per initial consonant: 21 vowels times 28 finals.
constexpr char16_t syllablesPerInitial = 21 * 28;
// The conjoining initial consonant that NFKC makes of the compatibility jamo for the same letter.
constexpr char16_t firstConjoiningInitial = 0x1100;
constexpr char16_t firstCompatibilityJamo = 0x3131;
constexpr char16_t lastCompatibilityConsonant = 0x314E;

// Fields are joined by a line break, which no typed word holds, so a word never matches across two texts.
constexpr char16_t keySeparator = u'\n';

// A syllable stands for its initial consonant; every other unit for itself.
char16_t initialOf(char16_t c)
{
    if (c < firstSyllable || c > lastSyllable)
        return c;
    return char16_t(firstConjoiningInitial + (c - firstSyllable) / syllablesPerInitial);
}

bool isInitialsWord(QStringView word)
{
    for (const QChar c : word) {
        if (c.unicode() < firstCompatibilityJamo || c.unicode() > lastCompatibilityConsonant)
            return false;
    }
    return !word.isEmpty();
}

} // namespace

QString normalisedForSearch(QStringView text)
{
    // Compared as shown: a direction control would make the search find a text by letters in another order than the
    // card shows them.
    return displayText(text.toString()).normalized(QString::NormalizationForm_KC).toCaseFolded();
}

QString withoutSeparators(QStringView mac)
{
    QString plain;
    plain.reserve(mac.size());
    for (const QChar c : mac) {
        if (c.isLetterOrNumber())
            plain += c;
    }
    return plain;
}

DeviceSearchKey makeSearchKey(const QStringList& texts)
{
    DeviceSearchKey key;
    for (const QString& text : texts) {
        if (text.isEmpty())
            continue;
        if (!key.text.isEmpty())
            key.text += QChar(keySeparator);
        key.text += normalisedForSearch(text);
    }
    return key;
}

DeviceSearchQuery::DeviceSearchQuery(QStringView typed)
{
    qsizetype start = 0;
    const qsizetype size = typed.size();
    while (start < size) {
        while (start < size && typed.at(start).isSpace())
            ++start;
        qsizetype end = start;
        while (end < size && !typed.at(end).isSpace())
            ++end;
        if (end > start) {
            const QStringView word = typed.sliced(start, end - start);
            // Normalised like the keys: the compatibility jamo become the conjoining initials the key holds.
            const QString normalised = normalisedForSearch(word);
            const bool initials = isInitialsWord(word);
            QStringList& list = initials ? _initialWords : _words;
            if (!normalised.isEmpty() && !list.contains(normalised)) {
                list << normalised;
                if (!initials)
                    _wordMatchers << QStringMatcher(normalised, Qt::CaseSensitive);
            }
        }
        start = end;
    }
}

// Whether the word occurs in the text; both are normalised already, so this compares code units. Most keys do not
// hold the word, and they are short: for a short word, the vectorised search for its first unit, with the rest
// compared only where that occurs, is quickest; a longer word skips ahead with its matcher's table, which also copes
// with a first unit that is everywhere (the "0" of a MAC).
bool DeviceSearchQuery::contains(QStringView text, const QString& word, const QStringMatcher& matcher)
{
    constexpr qsizetype shortWord = 3;
    const qsizetype length = word.size();
    if (length > shortWord)
        return matcher.indexIn(text) >= 0;
    const QChar first = word.front();
    const QStringView rest = QStringView(word).sliced(1);
    const qsizetype last = text.size() - length;
    qsizetype from = 0;
    while (from <= last) {
        from = text.indexOf(first, from);
        if (from < 0 || from > last)
            return false;
        if (text.sliced(from + 1, length - 1) == rest)
            return true;
        ++from;
    }
    return false;
}

bool DeviceSearchQuery::containsInitials(QStringView text, QStringView word)
{
    const qsizetype length = word.size();
    const qsizetype last = text.size() - length;
    const char16_t* const units = text.utf16();
    const char16_t* const wanted = word.utf16();
    const char16_t first = wanted[0];
    for (qsizetype from = 0; from <= last; ++from) {
        if (initialOf(units[from]) != first)
            continue;
        qsizetype k = 1;
        while (k < length && initialOf(units[from + k]) == wanted[k])
            ++k;
        if (k == length)
            return true;
    }
    return false;
}

bool DeviceSearchQuery::matches(const DeviceSearchKey& key) const
{
    for (qsizetype i = 0; i < _words.size(); ++i) {
        if (!contains(key.text, _words.at(i), _wordMatchers.at(i)))
            return false;
    }
    for (const QString& word : _initialWords) {
        if (!containsInitials(key.text, word))
            return false;
    }
    return true;
}

} // namespace joyra
