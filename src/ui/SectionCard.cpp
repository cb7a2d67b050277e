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
    FrameCache::paint(
        painter, rect(),
        {palette().color(QPalette::Base), theme::cardBorder, qreal(theme::cardRadius), theme::sectionCardGap, {}, 0});
}

} // namespace joyra
