#pragma once

#include "zone/ConnectionSettingsForm.h"

#include <QWidget>

class QCheckBox;
class QFrame;
class QGridLayout;
class QLineEdit;

namespace joyra {

// How TLS is set up: the CA file (else the system's store), a client certificate with its key, and the server-name
// check, with a warning while that is off. Shown only while TLS is on.
class TlsSection : public QWidget
{
    Q_OBJECT
public:
    explicit TlsSection(QWidget* parent);

    void fill(const ConnectionSettingsForm::Draft& draft);
    void read(ConnectionSettingsForm::Draft& draft) const;
    void showVerifyWarning(bool show);

signals:
    void edited();

private:
    QLineEdit* addFileRow(QGridLayout* grid, int row, const QString& caption, const QString& objectName,
                          const QString& chooserTitle);
    void chooseFile(QLineEdit* field, const QString& title);

    QLineEdit* _caFile;
    QLineEdit* _certFile;
    QLineEdit* _keyFile;
    QCheckBox* _verifyName;
    QFrame* _verifyWarning;
};

} // namespace joyra
