#include "ui/TroubleText.h"

#include <QCoreApplication>

namespace joyra {

QString troubleText(ConnectionTrouble trouble)
{
    switch (trouble) {
    case ConnectionTrouble::Unreachable:
        return QCoreApplication::translate("TroubleText", "서버에 연결할 수 없습니다");
    case ConnectionTrouble::Silent:
        return QCoreApplication::translate("TroubleText", "서버가 응답하지 않습니다");
    case ConnectionTrouble::None:
        break;
    }
    return {};
}

QString withTrouble(const QString& notice, ConnectionTrouble trouble)
{
    const QString reason = troubleText(trouble);
    return reason.isEmpty() ? notice : notice + QLatin1Char('\n') + reason;
}

} // namespace joyra
