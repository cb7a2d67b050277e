#pragma once

#include <QListView>

#include <memory>

namespace joyra {

class DeviceListModel;
class DeviceRecord;

// The scrolling list of device cards: a QListView over DeviceListModel whose delegate paints headings and cards,
// scrolling per pixel, with pull-to-refresh (touch, or the left mouse button through QScroller) and the memo field
// as the delegate's editor in administrator mode. The keyboard moves the current card; Enter or Space opens it.
class DeviceListView : public QListView
{
    Q_OBJECT
public:
    explicit DeviceListView(QWidget* parent = nullptr);

    // Shows the pull indicator until the refresh it started has finished.
    void setRefreshing(bool refreshing);
    bool isRefreshing() const;

signals:
    // A card was clicked or tapped (not its memo field), or Enter or Space was pressed on the current card.
    void deviceOpened(std::shared_ptr<joyra::DeviceRecord> record);
    // The list was pulled down past its top beyond the threshold and let go.
    void refreshRequested();
};

} // namespace joyra
