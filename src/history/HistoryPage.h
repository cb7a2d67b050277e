#pragma once

#include "ui/Page.h"

#include <QPointer>
#include <QString>

class QComboBox;
class QLabel;
class QPushButton;
class QStackedWidget;
class QTableView;
class QToolButton;

namespace joyra {

class ChangeHistory;
class HistoryModel;

// "변경 기록": the changes this console made in the zone, newest first, narrowed to one device or not, with their
// outcome, and exported as CSV the same way for a spreadsheet. A history whose file cannot be used says so above the
// table; what this run recorded is listed all the same.
//
// Keyboard: Ctrl+E exports, Escape and Alt+Left go back; the device selector and the table take the arrow keys.
class HistoryPage : public Page
{
    Q_OBJECT
public:
    // `history` may be null (nothing records changes); `mac` narrows the list to one device from the start.
    HistoryPage(ChangeHistory* history, QString zone, QString mac = {}, QWidget* parent = nullptr);
    ~HistoryPage() override;

    HistoryModel* model() const { return _model; }
    // The device the list is narrowed to; empty for every device.
    QString device() const;
    void setDevice(const QString& mac);

    // Writes the entries the list shows (all of them, fetched or not) to the file; returns an empty text on success,
    // else why not, in the operator's words.
    QString exportTo(const QString& path);
    // Asks for a file (without a nested event loop) and exports to it.
    void exportWithDialog();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void fillDevices();
    void updateWidgets();

    QPointer<ChangeHistory> _history;
    QString _zone;
    HistoryModel* _model = nullptr;
    QToolButton* _backButton = nullptr;
    QComboBox* _deviceSelector = nullptr;
    QPushButton* _exportButton = nullptr;
    QLabel* _countLine = nullptr;
    QLabel* _problemLine = nullptr;
    QStackedWidget* _body = nullptr;
    QTableView* _table = nullptr;
};

} // namespace joyra
