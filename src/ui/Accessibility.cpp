#include "ui/Accessibility.h"

#include "ui/ItemViewAccessible.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QComboBox>
#include <QLabel>
#include <QListView>
#include <QRegularExpression>
#include <QSlider>
#include <QStackedWidget>
#include <QTextDocumentFragment>

#include <cmath>

namespace joyra::accessibility {

namespace {

const char* const alertProperty = "joyraAccessibleAlert";
const char* const linkNameProperty = "joyraAccessibleLinkName";
const char* const shownChildrenOnlyProperty = "joyraAccessibleShownChildrenOnly";
const char* const percentProperty = "joyraSpokenPercent";
const char* const percentTextProperty = "joyraSpokenPercentText";

QString plainText(const QLabel* label)
{
    if (label->textFormat() == Qt::PlainText)
        return label->text();
    return QTextDocumentFragment::fromHtml(label->text()).toPlainText().simplified();
}

// What a screen reader speaks when it comes on screen. On AT-SPI that is a notification: Orca speaks one as it shows
// (an alert only once it takes the focus, as a dialog does), and Qt's bridge passes no alert event on.
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
constexpr QAccessible::Role alertRole = QAccessible::Notification;
#else
constexpr QAccessible::Role alertRole = QAccessible::AlertMessage;
#endif

class AlertAccessible : public QAccessibleWidget
{
public:
    explicit AlertAccessible(QWidget* widget) : QAccessibleWidget(widget, alertRole) {}

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name) {
            if (!widget()->accessibleName().isEmpty())
                return widget()->accessibleName();
            if (const auto* label = qobject_cast<const QLabel*>(widget()))
                return plainText(label);
        }
        return QAccessibleWidget::text(t);
    }
};

class LinkAccessible : public QAccessibleWidget
{
public:
    explicit LinkAccessible(QLabel* label) : QAccessibleWidget(label, QAccessible::Link) {}

    QString text(QAccessible::Text t) const override
    {
        switch (t) {
        case QAccessible::Name:
            return widget()->property(linkNameProperty).toString();
        case QAccessible::Description:
            return plainText(label());
        default:
            return QAccessibleWidget::text(t);
        }
    }

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.linked = true;
        return s;
    }

    QStringList actionNames() const override { return QStringList{pressAction()} + QAccessibleWidget::actionNames(); }

    void doAction(const QString& action) override
    {
        if (action != pressAction()) {
            QAccessibleWidget::doAction(action);
            return;
        }
        static const QRegularExpression href(QStringLiteral("<a\\s+href=\"([^\"]*)\""));
        const QRegularExpressionMatch match = href.match(label()->text());
        if (match.hasMatch())
            emit label()->linkActivated(match.captured(1));
    }

private:
    QLabel* label() const { return static_cast<QLabel*>(widget()); }
};

class SliderAccessible : public QAccessibleWidget, public QAccessibleValueInterface
{
public:
    explicit SliderAccessible(QSlider* slider) : QAccessibleWidget(slider, QAccessible::Slider) {}

    void* interface_cast(QAccessible::InterfaceType t) override
    {
        if (t == QAccessible::ValueInterface)
            return static_cast<QAccessibleValueInterface*>(this);
        return QAccessibleWidget::interface_cast(t);
    }

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Value) {
            const QString spoken = slider()->property(percentTextProperty).toString();
            return spoken.isEmpty() ? QString::number(slider()->value()) : spoken;
        }
        return QAccessibleWidget::text(t);
    }

    QVariant currentValue() const override
    {
        const QVariant percent = slider()->property(percentProperty);
        return percent.isValid() ? percent : QVariant(slider()->value());
    }

    void setCurrentValue(const QVariant& value) override
    {
        if (!spoken()) {
            slider()->setValue(value.toInt());
            return;
        }
        // A percentage set by a screen reader lands on the nearest step, as a click on the track does.
        const double fraction = std::clamp(value.toDouble() / 100.0, 0.0, 1.0);
        slider()->setValue(slider()->minimum() +
                           int(std::lround(fraction * (slider()->maximum() - slider()->minimum()))));
    }

    QVariant maximumValue() const override { return spoken() ? QVariant(100) : QVariant(slider()->maximum()); }
    QVariant minimumValue() const override { return spoken() ? QVariant(0) : QVariant(slider()->minimum()); }

    QVariant minimumStepSize() const override
    {
        const int steps = std::max(1, slider()->maximum() - slider()->minimum());
        return spoken() ? QVariant(100.0 * slider()->singleStep() / steps) : QVariant(slider()->singleStep());
    }

private:
    QSlider* slider() const { return static_cast<QSlider*>(widget()); }
    bool spoken() const { return slider()->property(percentProperty).isValid(); }
};

// A widget that hands its focus on to another (a scroll area's viewport to the area, a page to its first control)
// reports that one's focus as its own: a screen reader would find two objects with the focus.
class FocusProxyAccessible : public QAccessibleWidget
{
public:
    explicit FocusProxyAccessible(QWidget* widget, QAccessible::Role role = QAccessible::Client)
        : QAccessibleWidget(widget, role)
    {}

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.focused = false;
        s.focusable = false;
        return s;
    }
};

// A container that, while hidden, has no children for a screen reader to find.
class ShownChildrenOnlyAccessible : public QAccessibleWidget
{
public:
    explicit ShownChildrenOnlyAccessible(QWidget* widget) : QAccessibleWidget(widget) {}

    int childCount() const override { return widget()->isVisible() ? QAccessibleWidget::childCount() : 0; }
    QAccessibleInterface* child(int index) const override
    {
        return widget()->isVisible() ? QAccessibleWidget::child(index) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        return widget()->isVisible() ? QAccessibleWidget::indexOfChild(child) : -1;
    }
};

// A combo box's list of choices lives in a pop-up window of its own; climbing up from a choice, a screen reader must
// reach the combo box it belongs to (which lists it as its child), not that window, which is no part of the tree.
class ComboListAccessible : public ItemViewAccessible
{
public:
    using ItemViewAccessible::ItemViewAccessible;

    QAccessibleInterface* parent() const override
    {
        for (QWidget* up = widget()->parentWidget(); up; up = up->parentWidget()) {
            if (auto* combo = qobject_cast<QComboBox*>(up))
                return QAccessible::queryAccessibleInterface(combo);
        }
        return ItemViewAccessible::parent();
    }
};

QAccessibleInterface* factory(const QString& className, QObject* object)
{
    auto* widget = qobject_cast<QWidget*>(object);
    if (!widget)
        return nullptr;
    if (widget->property(alertProperty).toBool())
        return new AlertAccessible(widget);
    if (widget->property(shownChildrenOnlyProperty).toBool())
        return new ShownChildrenOnlyAccessible(widget);
    if (auto* label = qobject_cast<QLabel*>(widget); label && widget->property(linkNameProperty).isValid())
        return new LinkAccessible(label);
    if (className == QLatin1String("joyra::AccentSlider"))
        return new SliderAccessible(static_cast<QSlider*>(widget));
    // A combo box's list of choices: its rows are on screen only while the popup is open.
    if (className == QLatin1String("QComboBoxListView"))
        return new ComboListAccessible(static_cast<QAbstractItemView*>(widget));
    // A plain list (Qt's own file dialog keeps one hidden beside its detail view): its rows are on screen only while
    // it is.
    if (className == QLatin1String("QListView") && widget->metaObject() == &QListView::staticMetaObject)
        return new ItemViewAccessible(static_cast<QAbstractItemView*>(widget));
    // A stack of pages shows one page at a time and is no control of its own. As a layered pane (Qt's role for it)
    // Orca says "layered pane" for each one on the way to every focus; a pane without a name it passes over.
    if (qobject_cast<QStackedWidget*>(widget) && widget->accessibleName().isEmpty())
        return new QAccessibleWidget(widget, QAccessible::Pane);
    // Plain containers only (a viewport, a page): a control with a proxy keeps what Qt makes of it.
    if (widget->focusProxy() &&
        ((className == QLatin1String("QWidget") && widget->metaObject() == &QWidget::staticMetaObject) ||
         className == QLatin1String("joyra::Page")))
        return new FocusProxyAccessible(widget);
    // A question's row of answers hands the focus to its default answer (QMessageBox).
    if (widget->focusProxy() && className == QLatin1String("QDialogButtonBox"))
        return new FocusProxyAccessible(widget, QAccessible::Grouping);
    return nullptr;
}

// An interface made before its widget was marked would keep the widget's old role. Only an active bridge has made
// one (for an event of the widget's construction); without one, asking would make one for nothing.
void forgetInterface(QWidget* widget)
{
    if (!QAccessible::isActive())
        return;
    if (const QAccessible::Id id = QAccessible::uniqueId(QAccessible::queryAccessibleInterface(widget)))
        QAccessible::deleteAccessibleInterface(id);
}

} // namespace

void install()
{
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    QAccessible::installFactory(factory);
}

void markAlert(QWidget* widget)
{
    widget->setProperty(alertProperty, true);
    forgetInterface(widget);
}

void markShownChildrenOnly(QWidget* container)
{
    container->setProperty(shownChildrenOnlyProperty, true);
    forgetInterface(container);
}

void announce(QWidget* widget, const QString& text)
{
    widget->setAccessibleName(text);
    if (!widget->isVisible()) {
        // Showing it tells screen readers: an alert that comes on screen is what they speak.
        widget->show();
    } else {
        // Already on screen with another text: as if it came on screen anew.
        QAccessibleEvent hidden(widget, QAccessible::ObjectHide);
        QAccessible::updateAccessibility(&hidden);
        QAccessibleEvent shown(widget, QAccessible::ObjectShow);
        QAccessible::updateAccessibility(&shown);
    }
    QAccessibleEvent alert(widget, QAccessible::Alert);
    QAccessible::updateAccessibility(&alert);
}

void markLink(QLabel* label, const QString& name)
{
    label->setProperty(linkNameProperty, name);
    forgetInterface(label);
}

void setSpokenPercent(QSlider* slider, int percent, const QString& text)
{
    const bool changed = slider->property(percentProperty) != QVariant(percent);
    slider->setProperty(percentProperty, percent);
    slider->setProperty(percentTextProperty, text);
    if (changed) {
        QAccessibleValueChangeEvent event(slider, percent);
        QAccessible::updateAccessibility(&event);
    }
}

} // namespace joyra::accessibility
