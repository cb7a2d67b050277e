#include "zone/TroubleText.h"

#include <QCoreApplication>

namespace joyra {

QString troubleText(ConnectionTrouble trouble, int refusedIdLength)
{
    switch (trouble) {
    case ConnectionTrouble::Unreachable:
        return QCoreApplication::translate("TroubleText", "서버에 연결할 수 없습니다");
    case ConnectionTrouble::ProtocolRefused:
        return QCoreApplication::translate("TroubleText", "서버가 이 MQTT 버전을 받지 않습니다");
    case ConnectionTrouble::IdentifierRejected:
        if (refusedIdLength > 0)
            return QCoreApplication::translate("TroubleText",
                                               "서버가 클라이언트 ID를 거부했습니다: %1자로, MQTT 3.1의 한도인 %2자를 "
                                               "넘습니다")
                .arg(refusedIdLength)
                .arg(BrokerConnection::maxV31ClientIdLength);
        return QCoreApplication::translate("TroubleText", "서버가 클라이언트 ID를 거부했습니다");
    case ConnectionTrouble::ServerUnavailable:
        return QCoreApplication::translate("TroubleText", "서버를 지금 사용할 수 없습니다");
    case ConnectionTrouble::IdentifierTakenOver:
        return QCoreApplication::translate("TroubleText",
                                           "같은 시리얼로 로그인한 다른 조이라 매니저가 연결을 가져갔을 수 있습니다");
    case ConnectionTrouble::Silent:
        return QCoreApplication::translate("TroubleText", "서버가 응답하지 않습니다");
    case ConnectionTrouble::HostNotFound:
        return QCoreApplication::translate("TroubleText", "서버 주소를 찾을 수 없습니다");
    case ConnectionTrouble::CertificateUntrusted:
        return QCoreApplication::translate("TroubleText",
                                           "서버 인증서를 확인할 수 없습니다: 신뢰할 수 없는 발급 기관입니다");
    case ConnectionTrouble::CertificateNameMismatch:
        return QCoreApplication::translate("TroubleText",
                                           "서버 인증서를 확인할 수 없습니다: 인증서의 이름이 서버 주소와 다릅니다");
    case ConnectionTrouble::CertificateExpired:
        return QCoreApplication::translate(
            "TroubleText", "서버 인증서를 확인할 수 없습니다: 인증서가 만료되었거나 아직 유효하지 않습니다");
    case ConnectionTrouble::CertificateRejected:
        return QCoreApplication::translate("TroubleText", "서버 인증서를 확인할 수 없습니다");
    case ConnectionTrouble::TlsFailed:
        return QCoreApplication::translate("TroubleText", "보안 연결(TLS)을 맺지 못했습니다");
    case ConnectionTrouble::TlsFileUnusable:
        return QCoreApplication::translate("TroubleText", "인증서 또는 키 파일을 읽을 수 없습니다");
    case ConnectionTrouble::BadLogin:
        return QCoreApplication::translate("TroubleText", "사용자 이름 또는 비밀번호가 올바르지 않습니다");
    case ConnectionTrouble::NotAuthorised:
        // mosquitto answers a wrong user name or password this way under MQTT 3.1, not with the code for a bad login.
        return QCoreApplication::translate(
            "TroubleText", "서버가 접속을 허가하지 않았습니다: 사용자 이름, 비밀번호 또는 접속 권한을 확인하세요");
    case ConnectionTrouble::PasswordNotProtected:
        return QCoreApplication::translate("TroubleText", "암호화되지 않은 연결이어서 비밀번호를 보내지 않았습니다");
    case ConnectionTrouble::None:
        break;
    }
    return {};
}

QString withTrouble(const QString& notice, ConnectionTrouble trouble, int refusedIdLength)
{
    const QString reason = troubleText(trouble, refusedIdLength);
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
        if (const QString reason = troubleText(outcome.trouble, outcome.refusedIdLength); !reason.isEmpty())
            return reason;
        return QCoreApplication::translate("TroubleText", "서버에 연결하지 못했습니다");
    case Status::NoReply:
        return troubleText(ConnectionTrouble::Silent);
    case Status::ConnectionLost:
        if (outcome.trouble == ConnectionTrouble::IdentifierTakenOver)
            return troubleText(outcome.trouble);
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

OutcomeReport reportOutcome(const ExchangeOutcome& outcome, ReportedOperation operation)
{
    using Status = ExchangeOutcome::Status;
    const QString reason = failureText(outcome);
    const bool connectFailed = outcome.status == Status::ConnectFailed || outcome.status == Status::NotConnected;
    OutcomeReport report;
    switch (operation) {
    case ReportedOperation::ListLoad:
        report.text = reason;
        if (!outcome.ok() && outcome.status != Status::Cancelled && !connectFailed && !outcome.error.isEmpty())
            report.consoleLine = QStringLiteral("MQTT device list error: ") + outcome.error;
        break;
    case ReportedOperation::SettingsSave:
        if (outcome.ok()) {
            report.text = QCoreApplication::translate("OutcomeReport", "설정이 적용되었습니다.");
        } else if (outcome.status == Status::NotConnected) {
            report.text = QCoreApplication::translate("OutcomeReport", "MQTT 연결 실패");
        } else {
            report.text = reason.isEmpty()
                              ? QCoreApplication::translate("OutcomeReport", "전송 중 오류 발생")
                              : QCoreApplication::translate("OutcomeReport", "전송 중 오류 발생: ") + reason;
            // The library's own words are for the log; the operator reads ours.
            if (!outcome.error.isEmpty())
                report.consoleLine = QStringLiteral("Settings save error: ") + outcome.error;
        }
        break;
    case ReportedOperation::BulkDevice:
        if (!outcome.ok())
            report.text = reason.isEmpty() ? QCoreApplication::translate("OutcomeReport", "실패")
                                           : QCoreApplication::translate("OutcomeReport", "실패: ") + reason;
        break;
    case ReportedOperation::MemoSave:
        if (outcome.ok())
            break;
        // Never empty, so that a failure always shows on the card.
        report.text = reason.isEmpty() ? QCoreApplication::translate("OutcomeReport", "저장하지 못했습니다") : reason;
        report.consoleLine = outcome.status == Status::NotConnected
                                 ? QStringLiteral("MQTT remark save connect failed")
                                 : QStringLiteral("MQTT remark save error: ") + outcome.error;
        break;
    case ReportedOperation::ConnectionCheck:
        report.text = outcome.ok() ? QCoreApplication::translate("OutcomeReport", "연결되었습니다") : reason;
        break;
    }
    return report;
}

} // namespace joyra
