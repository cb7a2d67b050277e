#include "connection/TlsSection.h"

#include "connection/FormRows.h"
#include "ui/Theme.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace joyra {

TlsSection::TlsSection(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("tlsSection"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(theme::gap);
    QGridLayout* grid = formRows::grid();
    _caFile = addFileRow(grid, 0, tr("CA 인증서"), QStringLiteral("caFileField"), tr("CA 인증서 선택"));
    _caFile->setPlaceholderText(tr("시스템 인증서 저장소"));
    _caFile->setAccessibleDescription(tr("비워 두면 시스템에 설치된 인증 기관을 믿습니다."));
    grid->addWidget(
        formRows::helper(tr("비워 두면 시스템에 설치된 인증 기관을 믿습니다."), QStringLiteral("caFileHelper"), this),
        1, 1, 1, 2);
    _certFile =
        addFileRow(grid, 2, tr("클라이언트 인증서"), QStringLiteral("certFileField"), tr("클라이언트 인증서 선택"));
    _keyFile = addFileRow(grid, 3, tr("클라이언트 키"), QStringLiteral("keyFileField"), tr("클라이언트 키 선택"));
    grid->addWidget(formRows::helper(tr("서버가 클라이언트 인증서를 요구할 때만: 인증서와 키를 함께 지정합니다."),
                                     QStringLiteral("clientCertificateHelper"), this),
                    4, 1, 1, 2);
    for (QLineEdit* edit : {_certFile, _keyFile})
        edit->setAccessibleDescription(tr("서버가 클라이언트 인증서를 요구할 때만: 인증서와 키를 함께 지정합니다."));
    _verifyName = new QCheckBox(tr("서버 이름 확인"), this);
    _verifyName->setObjectName(QStringLiteral("verifyNameSwitch"));
    grid->addWidget(_verifyName, 5, 1, 1, 2);
    column->addLayout(grid);

    _verifyWarning = new QFrame(this);
    _verifyWarning->setObjectName(QStringLiteral("verifyNameWarning"));
    theme::setRole(_verifyWarning, theme::warningBox);
    auto* warningLayout = new QVBoxLayout(_verifyWarning);
    warningLayout->setContentsMargins(12, 8, 12, 8);
    auto* warningText = new QLabel(tr("서버 이름을 확인하지 않으면 믿을 수 있는 인증서를 가진 다른 서버가 이 서버인 "
                                      "척할 수 있습니다. 시험할 때만 끄세요."),
                                   _verifyWarning);
    warningText->setObjectName(QStringLiteral("verifyNameWarningText"));
    warningText->setWordWrap(true);
    formRows::setTextColour(warningText, theme::warning);
    warningLayout->addWidget(warningText);
    column->addWidget(_verifyWarning);

    for (QLineEdit* edit : {_caFile, _certFile, _keyFile})
        connect(edit, &QLineEdit::textChanged, this, &TlsSection::edited);
    connect(_verifyName, &QCheckBox::toggled, this, &TlsSection::edited);
}

QLineEdit* TlsSection::addFileRow(QGridLayout* grid, int row, const QString& text, const QString& objectName,
                                  const QString& chooserTitle)
{
    QLineEdit* edit = formRows::field(objectName, text, this);
    edit->setMinimumWidth(formRows::fieldWidth - theme::dialogButtonWidth - theme::gap);
    auto* browse = new QPushButton(tr("찾아보기"), this);
    browse->setObjectName(objectName + QStringLiteral("Browse"));
    browse->setAutoDefault(false);
    browse->setAccessibleName(tr("%1 찾아보기").arg(text));
    connect(browse, &QPushButton::clicked, this, [this, edit, chooserTitle] { chooseFile(edit, chooserTitle); });
    grid->addWidget(formRows::caption(text, edit, this), row, 0);
    grid->addWidget(edit, row, 1);
    grid->addWidget(browse, row, 2);
    return edit;
}

void TlsSection::chooseFile(QLineEdit* edit, const QString& title)
{
    auto* chooser = new QFileDialog(window(), title, edit->text());
    chooser->setObjectName(QStringLiteral("certificateChooser"));
    chooser->setAttribute(Qt::WA_DeleteOnClose);
    chooser->setFileMode(QFileDialog::ExistingFile);
    chooser->setNameFilters({tr("PEM 파일 (*.pem *.crt *.cer *.key)"), tr("모든 파일 (*)")});
    const QPointer<QLineEdit> target(edit);
    connect(chooser, &QFileDialog::fileSelected, this, [target](const QString& path) {
        if (target)
            target->setText(path);
    });
    chooser->open();
}

void TlsSection::fill(const ConnectionSettingsForm::Draft& draft)
{
    _caFile->setText(draft.caFile);
    _certFile->setText(draft.certFile);
    _keyFile->setText(draft.keyFile);
    _verifyName->setChecked(draft.verifyServerName);
}

void TlsSection::read(ConnectionSettingsForm::Draft& draft) const
{
    draft.caFile = _caFile->text();
    draft.certFile = _certFile->text();
    draft.keyFile = _keyFile->text();
    draft.verifyServerName = _verifyName->isChecked();
}

void TlsSection::showVerifyWarning(bool show)
{
    _verifyWarning->setVisible(show);
}

} // namespace joyra
