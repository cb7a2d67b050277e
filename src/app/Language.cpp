#include "app/Language.h"

#include <QCoreApplication>
#include <QTranslator>

namespace joyra {

Language languageForLocale(const QLocale& locale)
{
    // A C or POSIX locale names no language at all (a bare service account, a minimal install): the default holds.
    const QLocale::Language language = locale.language();
    return language == QLocale::Korean || language == QLocale::C ? Language::Korean : Language::English;
}

std::optional<Language> languageFromCode(QStringView code)
{
    if (code == u"ko")
        return Language::Korean;
    if (code == u"en")
        return Language::English;
    return std::nullopt;
}

std::unique_ptr<QTranslator> applyLanguage(Language language, QString* failure)
{
    if (language == Language::Korean) {
        QLocale::setDefault(QLocale(QLocale::Korean, QLocale::SouthKorea));
        return nullptr;
    }
    // An English-speaking system keeps its own conventions (a British date stays British); any other gets the
    // plain English ones.
    const QLocale system = QLocale::system();
    QLocale::setDefault(system.language() == QLocale::English ? system : QLocale(QLocale::English));

    auto translator = std::make_unique<QTranslator>();
    const QString file = QStringLiteral(":/translations/joyra_en.qm");
    if (!translator->load(file) || !QCoreApplication::installTranslator(translator.get())) {
        if (failure)
            *failure = QStringLiteral("%1 cannot be loaded").arg(file);
        return nullptr;
    }
    return translator;
}

QString applicationTitle()
{
    return QCoreApplication::translate("joyra::MainWindow", "조이라 매니저");
}

} // namespace joyra
