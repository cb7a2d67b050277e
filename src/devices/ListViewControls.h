#pragma once

#include <QObject>

class QToolButton;

namespace joyra {

class AppBar;

// The list's own buttons in its app bar for how the devices show: cards or a table, and the export of what is
// shown. The switch says what it switches to ("표로 보기" while the cards show, "카드로 보기" while the table does).
// The page decides what they do; this only shows the choice and reports clicks.
class ListViewControls : public QObject
{
    Q_OBJECT
public:
    explicit ListViewControls(AppBar* appBar);

    bool tableChosen() const { return _table; }
    // Shows the choice without reporting it.
    void showTableChosen(bool table);
    QToolButton* viewButton() const { return _viewButton; }
    QToolButton* exportButton() const { return _exportButton; }

signals:
    void viewChosen(bool table);
    void exportRequested();

private:
    QToolButton* _viewButton;
    QToolButton* _exportButton;
    bool _table = false;
};

} // namespace joyra
