#include "proportional_scaler.h"

#include <algorithm>
#include <cmath>

#include <QEvent>
#include <QLabel>
#include <QWidget>

namespace velmora {
namespace {

int scaled(int value, double factor)
{
    return static_cast<int>(std::lround(value * factor));
}

// A caption's font grows by the factor in whole pixels and its place rounds
// on its own, so at some sizes the text is a pixel wider or taller than its
// place: the place grows, from its top left, to hold the text.
QRect roomForText(const QWidget& widget, QRect place)
{
    const auto* label = qobject_cast<const QLabel*>(&widget);
    if (!label || label->text().isEmpty())
        return place;
    const QMargins margins = label->contentsMargins();
    const QRect inside = place.marginsRemoved(margins);
    const QRect needed = label->fontMetrics().boundingRect(
        inside, Qt::AlignLeft | Qt::AlignTop | (label->wordWrap() ? Qt::TextWordWrap : 0), label->text());
    place.setWidth(std::max(place.width(), needed.width() + margins.left() + margins.right()));
    place.setHeight(std::max(place.height(), needed.height() + margins.top() + margins.bottom()));
    return place;
}

}  // namespace

ProportionalScaler::ProportionalScaler(QWidget& window, QSize designSize)
    : QObject(&window), window_(window), designSize_(designSize)
{
    for (QWidget* child : window.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (child->isWindow())
            continue;
        const double pointSize = child->font().pointSizeF();
        placed_.push_back({child, child->geometry(), pointSize > 0 ? pointSize : 0.0});
    }
    window.installEventFilter(this);
}

bool ProportionalScaler::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == &window_ && event->type() == QEvent::Resize)
        scaleTo(window_.size());
    return QObject::eventFilter(watched, event);
}

void ProportionalScaler::scaleTo(QSize size)
{
    const double factor = std::min(static_cast<double>(size.width()) / designSize_.width(),
                                   static_cast<double>(size.height()) / designSize_.height());
    if (factor <= 0)
        return;
    factor_ = factor;
    const int left = std::max(0, (size.width() - scaled(designSize_.width(), factor)) / 2);
    for (const Placed& placed : placed_) {
        if (!placed.widget)
            continue;
        // The font first: a control that fits its text to its size reads the new font when resized.
        if (placed.pointSize > 0) {
            QFont font = placed.widget->font();
            font.setPointSizeF(placed.pointSize * factor);
            placed.widget->setFont(font);
        }
        const QRect& at = placed.geometry;
        const QRect place(left + scaled(at.x(), factor), scaled(at.y(), factor), scaled(at.width(), factor),
                          scaled(at.height(), factor));
        placed.widget->setGeometry(roomForText(*placed.widget, place));
    }
}

}  // namespace velmora
