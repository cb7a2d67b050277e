#include "connection/ServerSection.h"

#include "connection/FormRows.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QIntValidator>
#include <QLineEdit>

namespace joyra {

ServerSection::ServerSection(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("serverSection"));
    QGridLayout* server = formRows::grid();
    setLayout(server);
    _host = formRows::field(QStringLiteral("hostField"), tr("서버"), this);
    _host->setPlaceholderText(tr("예: broker.example.com"));
    server->addWidget(formRows::caption(tr("서버"), _host, this), 0, 0);
    server->addWidget(_host, 0, 1);
    _port = formRows::field(QStringLiteral("portField"), tr("포트"), this);
    _port->setValidator(new QIntValidator(1, 65535, _port));
    _port->setMinimumWidth(0);
    _port->setMaximumWidth(96);
    server->addWidget(formRows::caption(tr("포트"), _port, this), 1, 0);
    server->addWidget(_port, 1, 1, Qt::AlignLeft);
    _tls = new QCheckBox(tr("TLS 사용"), this);
    _tls->setObjectName(QStringLiteral("tlsSwitch"));
    server->addWidget(_tls, 2, 1);

    for (QLineEdit* edit : {_host, _port})
        connect(edit, &QLineEdit::textChanged, this, &ServerSection::edited);
    connect(_tls, &QCheckBox::toggled, this, &ServerSection::edited);
}

void ServerSection::fill(const ConnectionSettingsForm::Draft& draft)
{
    _host->setText(draft.host);
    _port->setText(draft.port);
    _tls->setChecked(draft.tls);
}

void ServerSection::read(ConnectionSettingsForm::Draft& draft) const
{
    draft.host = _host->text();
    draft.port = _port->text();
    draft.tls = _tls->isChecked();
}

void ServerSection::showPort(const QString& port)
{
    _port->setText(port);
}

} // namespace joyra
