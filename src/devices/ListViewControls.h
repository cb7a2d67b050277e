#pragma once

#include <QWidget>

class QToolButton;

namespace joyra {

// The list header's own controls for how the devices show: cards or a table, and the export of what is shown. The
// page decides what they do; this only shows the choice and reports clicks.
class ListViewControls : public QWidget
{
    Q_OBJECT
public:
    explicit ListViewControls(QWidget* parent = nullptr);

    bool tableChosen() const;
    // Shows the choice without reporting it.
    void showTableChosen(bool table);

signals:
    void viewChosen(bool table);
    void exportRequested();

private:
    QToolButton* _cardsButton;
    QToolButton* _tableButton;
    QToolButton* _exportButton;
};

} // namespace joyra
