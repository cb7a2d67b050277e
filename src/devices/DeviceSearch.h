#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringMatcher>
#include <QStringView>

namespace joyra {

// What a record can be found by, worked out once per load so that a keystroke only compares.
struct DeviceSearchKey
{
    // The record's searchable texts, normalised, one per line. A word of initial consonants is compared with the
    // syllables' initials as it goes, so that thousands of keys need not keep a second copy of their text.
    QString text;

    bool isEmpty() const { return text.isEmpty(); }
};

// A text as the search compares it: compatibility-composed (NFKC, so full-width letters, decomposed Hangul and
// compatibility jamo meet their ordinary forms) and case-folded.
QString normalisedForSearch(QStringView text);

// The key of the given texts (a card's label, MAC, ...). A MAC is given once as it stands and once without its
// separators by the caller, which knows which text is a MAC.
DeviceSearchKey makeSearchKey(const QStringList& texts);

// The MAC's letters and digits alone: "AA:BB:CC:DD:EE:01" becomes "AABBCCDDEE01".
QString withoutSeparators(QStringView mac);

// What the operator typed, split into words. A record matches when every word is found in its key. A word made only
// of Hangul initial consonants (compatibility jamo, U+3131 to U+314E) is looked for among the initials of
// consecutive syllables instead, the way Korean users search: "ㅈㅍ" finds "점프 매트", "ㄱㅈ" finds "가족".
class DeviceSearchQuery
{
public:
    DeviceSearchQuery() = default;
    explicit DeviceSearchQuery(QStringView typed);

    // No word: every record matches.
    bool isEmpty() const { return _words.isEmpty() && _initialWords.isEmpty(); }
    bool matches(const DeviceSearchKey& key) const;

    // The same words: the same records match.
    friend bool operator==(const DeviceSearchQuery& a, const DeviceSearchQuery& b)
    {
        return a._words == b._words && a._initialWords == b._initialWords;
    }

private:
    static bool contains(QStringView text, const QString& word, const QStringMatcher& matcher);
    // Whether the word of conjoining initial consonants occurs in the text read with every syllable as its initial.
    static bool containsInitials(QStringView text, QStringView word);

    QStringList _words;
    QStringList _initialWords;
    // One per word, in the same order: the skip tables of the longer words.
    QList<QStringMatcher> _wordMatchers;
};

} // namespace joyra
