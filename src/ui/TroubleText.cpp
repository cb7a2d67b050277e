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
    // The line break comes only with a reason: with None the notice returns unchanged, so it never
    // ends in an empty second line.
    return reason.isEmpty() ? notice : notice + QLatin1Char('\n') + reason;
}

QString failureText(const ExchangeOutcome& outcome)
{
    using Status = ExchangeOutcome::Status;
    switch (outcome.status) {
    case Status::Done:
    case Status::Cancelled:
        return {};
    case Status::ConnectFailed:
    case Status::NotConnected:
        // The specific reason wins. When the outcome carries no trouble, the general sentence
        // below stands in, so a failed connect is never reported with an empty text.
        if (const QString reason = troubleText(outcome.trouble); !reason.isEmpty())
            return reason;
        return QCoreApplication::translate("TroubleText", "서버에 연결하지 못했습니다");
    case Status::NoReply:
        // Reuses the sentence for a silent server, whatever outcome.trouble says.
        return troubleText(ConnectionTrouble::Silent);
    case Status::ConnectionLost:
        return QCoreApplication::translate("TroubleText", "서버와의 연결이 끊어졌습니다");
    case Status::PublishFailed:
        return QCoreApplication::translate("TroubleText", "메시지를 보내지 못했습니다");
    case Status::NotAcknowledged:
        return QCoreApplication::translate("TroubleText", "서버가 메시지 수신을 확인하지 않았습니다");
    case Status::ReplyTooLarge:
        return QCoreApplication::translate("TroubleText", "목록이 너무 큽니다");
    }
    return {};
}

} // namespace joyra
