/*
 * Builds the whole page in its constructor, an app bar above three text lines; the session is read
 * once there, so a later change in it does not reach the labels.
 */
#include "app/SignedInPlaceholder.h"

#include "ui/AppBar.h"
#include "zone/ZoneSession.h"

#include <QLabel>
#include <QVBoxLayout>

namespace joyra {

namespace {
QString yesNo(bool value)
{
    return value ? QStringLiteral("예") : QStringLiteral("아니오");
}
} // namespace

SignedInPlaceholder::SignedInPlaceholder(const ZoneSession& session, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("signedInPlaceholder"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new AppBar(QStringLiteral("기기 목록"), this));

    auto* body = new QVBoxLayout;
    body->setContentsMargins(16, 16, 16, 16);
    body->setSpacing(8);
    // Capturing by reference holds because the lambda is called only inside this constructor. Each
    // label gets an object name, so it can be found without relying on its text.
    auto addLine = [&](const QString& name, const QString& text) {
        auto* label = new QLabel(text, this);
        label->setObjectName(name);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        body->addWidget(label);
    };
    // With no serial in the session the line still appears, with nothing after its prefix.
    addLine(QStringLiteral("serialLine"), QStringLiteral("시리얼: ") + session.zoneSerial().value_or(QString()));
    addLine(QStringLiteral("uuidLine"), QStringLiteral("UUID: ") + session.appUuidDisplay());
    addLine(QStringLiteral("flagsLine"),
            QStringLiteral("홉매트: %1 · 홉매트 벡사: %2 · 문토: %3")
                .arg(yesNo(session.zoneFlags().hasHopmatTindo), yesNo(session.zoneFlags().hasHopmatVexa),
                     yesNo(session.zoneFlags().hasMunto)));
    body->addStretch(1);
    layout->addLayout(body, 1);
}

} // namespace joyra
