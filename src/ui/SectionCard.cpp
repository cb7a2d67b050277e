#include "ui/SectionCard.h"

#include "ui/Theme.h"

#include <QPainter>
#include <QVBoxLayout>

namespace joyra {

SectionCard::SectionCard(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    _body = new QVBoxLayout(this);
    // The gap below belongs to the card, so a column of cards needs no spacing of its own.
    _body->setContentsMargins(theme::sectionCardPadding, theme::sectionCardPadding, theme::sectionCardPadding,
                              theme::sectionCardPadding + theme::sectionCardGap);
    _body->setSpacing(theme::gap);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
}

void SectionCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF card = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5 - theme::sectionCardGap);
    painter.setPen(QPen(theme::cardBorder, 1));
    painter.setBrush(palette().color(QPalette::Base));
    painter.drawRoundedRect(card, theme::cardRadius, theme::cardRadius);
}

} // namespace joyra
