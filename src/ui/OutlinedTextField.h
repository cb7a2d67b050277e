#pragma once

#include <QWidget>

class QLabel;
class QLineEdit;

namespace joyra {

// A single-line text field drawn with an outline and a caption on its top border.
class OutlinedTextField : public QWidget
{
    Q_OBJECT
public:
    explicit OutlinedTextField(const QString& label, QWidget* parent = nullptr);

    QLineEdit* lineEdit() const { return _edit; }
    QString text() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QLineEdit* _edit;
    QLabel* _caption;
};

} // namespace joyra
