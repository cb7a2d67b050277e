/*
 * Counts and cuts text by stepping a boundary finder from one cluster end to the next.
 */
#include "ui/Graphemes.h"

#include <QTextBoundaryFinder>

namespace joyra::graphemes {

qsizetype count(QStringView text)
{
    if (text.isEmpty())
        return 0;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text.data(), text.size());
    qsizetype n = 0;
    // The finder starts at 0 and gives -1 past the end: "ab" yields 1, 2, -1, so n is 2.
    while (finder.toNextBoundary() > 0)
        ++n;
    return n;
}

QString left(const QString& text, qsizetype n)
{
    if (n <= 0)
        return QString();
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype taken = 0;
    qsizetype end = 0;
    while (taken < n) {
        const qsizetype next = finder.toNextBoundary();
        if (next < 0)
            return text;
        end = next;
        ++taken;
    }
    return text.left(end);
}

} // namespace joyra::graphemes
