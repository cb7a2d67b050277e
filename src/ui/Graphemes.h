#pragma once

#include <QString>
#include <QStringView>

namespace joyra::graphemes {

// User-perceived characters (extended grapheme clusters, found with QTextBoundaryFinder): a composed Hangul
// syllable, an emoji with its modifiers or a flag counts as one, however many UTF-16 code units it takes.

// How many user-perceived characters the text holds.
qsizetype count(QStringView text);
// The first n user-perceived characters of the text (all of it when it holds no more).
QString left(const QString& text, qsizetype n);

} // namespace joyra::graphemes
