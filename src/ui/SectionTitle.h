#pragma once

#include <QIcon>
#include <QWidget>

#include <optional>

class QLabel;

namespace joyra {

class IconView;

// The heading of a section card: an icon, the title in bold and, only when one is given, a subtitle under the title
// in smaller grey type. A rich-text subtitle may hold links; its label reports them with linkActivated().
class SectionTitle : public QWidget
{
    Q_OBJECT
public:
    SectionTitle(const QIcon& icon, const QString& title, const std::optional<QString>& subtitle = std::nullopt,
                 Qt::TextFormat subtitleFormat = Qt::PlainText, QWidget* parent = nullptr);

    QLabel* titleLabel() const { return _title; }
    // nullptr when the heading has no subtitle.
    QLabel* subtitleLabel() const { return _subtitle; }

private:
    IconView* _icon;
    QLabel* _title;
    QLabel* _subtitle = nullptr;
};

} // namespace joyra
