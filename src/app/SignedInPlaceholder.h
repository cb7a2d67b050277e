#pragma once

#include <QWidget>

namespace joyra {

class ZoneSession;

// Stands where the device list will be: shows the zone that was signed in to and the families it reported.
class SignedInPlaceholder : public QWidget
{
    Q_OBJECT
public:
    explicit SignedInPlaceholder(const ZoneSession& session, QWidget* parent = nullptr);
};

} // namespace joyra
