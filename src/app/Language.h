#pragma once

#include <QLocale>
#include <QString>
#include <QStringView>

#include <memory>
#include <optional>

class QTranslator;

namespace joyra {

// The languages of the interface. Korean is the language of the source texts; English is a translation of them.
enum class Language
{
    Korean,
    English,
};

// The operators are Korean first: a Korean system gets Korean, and any other language gets English, the one
// translation there is, since someone whose system speaks neither reads English sooner than Korean. A locale that
// names no language (C, POSIX) keeps the default, Korean.
Language languageForLocale(const QLocale& locale);

// "ko" or "en", as --lang takes them; nothing for anything else.
std::optional<Language> languageFromCode(QStringView code);

// Makes the language the one the interface speaks: installs its translator (Korean needs none) and sets the default
// locale, so numbers and dates follow. Call before any widget is built: texts are translated when a widget is made.
// The translator stays installed while the returned object lives; null when there is nothing to install, or when the
// translation cannot be loaded (the interface then stays Korean and `failure`, when given, says why).
std::unique_ptr<QTranslator> applyLanguage(Language language, QString* failure = nullptr);

// The application's name as the window title and the desktop show it, in the interface's language.
QString applicationTitle();

} // namespace joyra
