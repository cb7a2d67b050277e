#include "devices/ListViewControls.h"

#include "ui/AppBar.h"
#include "ui/Icons.h"
#include "ui/Theme.h"

#include <QToolButton>

namespace joyra {

ListViewControls::ListViewControls(AppBar* appBar) : QObject(appBar)
{
    setObjectName(QStringLiteral("listViewControls"));
    _viewButton = appBar->addAction({}, {}, QStringLiteral("viewSwitchButton"));
    // As the refresh button: taking the focus ends a memo edit first, so the memo is sent before its card hides.
    _viewButton->setFocusPolicy(Qt::StrongFocus);
    _exportButton = appBar->addAction(symbolIcon(Symbol::FileDownload, theme::text), tr("내보내기… (Ctrl+E)"),
                                      QStringLiteral("exportButton"));
    _exportButton->setText(tr("내보내기…"));
    _exportButton->setAccessibleName(tr("내보내기"));
    _exportButton->setAccessibleDescription(
        tr("보이는 목록을 CSV 파일로 내보냅니다. 선택한 장치가 있으면 그 장치만 내보냅니다."));
    _exportButton->setFocusPolicy(Qt::StrongFocus);
    showTableChosen(false);
    connect(_viewButton, &QToolButton::clicked, this, [this] {
        showTableChosen(!_table);
        emit viewChosen(_table);
    });
    connect(_exportButton, &QToolButton::clicked, this, &ListViewControls::exportRequested);
}

void ListViewControls::showTableChosen(bool table)
{
    _table = table;
    const QString action = table ? tr("카드로 보기") : tr("표로 보기");
    _viewButton->setIcon(symbolIcon(table ? Symbol::ViewAgenda : Symbol::TableRows, theme::text));
    _viewButton->setText(action);
    _viewButton->setToolTip(action);
    _viewButton->setAccessibleName(action);
}

} // namespace joyra
