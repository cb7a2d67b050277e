#pragma once

#include <QLabel>

namespace joyra {

// A one-line plain-text label that ends in "…" where its text does not fit, cut between two user-perceived
// characters, never inside one. text() stays the whole text, which is also what assistive technology reads. It asks
// for the width of its text but can be given as little as the ellipsis, so no text widens the window.
class ElidingLabel : public QLabel
{
    Q_OBJECT
public:
    explicit ElidingLabel(const QString& text = QString(), QWidget* parent = nullptr);

    // What the label shows at its present width.
    QString shownText() const;
    bool isElided() const { return shownText() != singleLineText(); }

    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString singleLineText() const;
};

} // namespace joyra
