#pragma once

#include "ui/FrameCache.h"

#include <QWidget>

class QVBoxLayout;

namespace joyra {

// A section of a page: a flat card (no shadow) with rounded corners, a thin light-grey border and an inner margin,
// followed by a gap below it. Its pieces go into body().
class SectionCard : public QWidget
{
    Q_OBJECT
public:
    explicit SectionCard(QWidget* parent = nullptr);

    QVBoxLayout* body() const { return _body; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QVBoxLayout* _body;
};

} // namespace joyra
