#include "status_line.h"

#include <algorithm>
#include <cmath>

#include <QPainter>

#include "twips.h"

namespace velmora {
namespace {

constexpr double kPointStep = 0.25;
constexpr int kMargin = 1;  // the text never touches the line's ends

}  // namespace

StatusLine::StatusLine(const QString& text, QWidget* parent) : QLabel(text, parent)
{
    setFont(captionFont());
    QPalette colours = palette();
    colours.setColor(QPalette::Window, Qt::black);
    colours.setColor(QPalette::WindowText, QColor(0x00, 0xff, 0x00));
    setPalette(colours);
    setAutoFillBackground(true);  // repainted under each new text
    fitText();
}

void StatusLine::setText(const QString& text)
{
    QLabel::setText(text);
    setToolTip(text);
    fitText();
}

int StatusLine::room() const
{
    return width() - 2 * kMargin;
}

// The largest of the sizes a step apart below the font's own at which the
// text fits, else the smallest. A text's width follows its size, so the size
// is estimated from one measure and then checked a step either way: a long
// text (a burst of received messages adds to it each time) is not measured
// again at every size.
void StatusLine::fitText()
{
    drawnFont_ = font();
    const qreal base = drawnFont_.pointSizeF();
    const auto widthAt = [this, base](int steps) {
        QFont smaller = drawnFont_;
        smaller.setPointSizeF(base - steps * kPointStep);
        return QFontMetrics(smaller).horizontalAdvance(text());
    };
    const auto allowed = [base](int steps) { return base - steps * kPointStep >= kSmallestPointSize; };
    const int whole = widthAt(0);
    if (whole > room() && allowed(1)) {
        const qreal fitting = base * room() / std::max(whole, 1);
        int steps = std::max(1, static_cast<int>(std::ceil((base - fitting) / kPointStep)));
        while (!allowed(steps))
            --steps;
        while (steps > 1 && widthAt(steps - 1) <= room())
            --steps;
        while (allowed(steps + 1) && widthAt(steps) > room())
            ++steps;
        drawnFont_.setPointSizeF(base - steps * kPointStep);
    }
    update();
}

bool StatusLine::showsWholeText() const
{
    return QFontMetrics(drawnFont_).horizontalAdvance(text()) <= room();
}

void StatusLine::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    fitText();
}

void StatusLine::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setFont(drawnFont_);
    painter.setPen(palette().color(QPalette::WindowText));
    const QString shown = QFontMetrics(drawnFont_).elidedText(text(), Qt::ElideMiddle, room());
    painter.drawText(rect().adjusted(kMargin, 0, -kMargin, 0), Qt::AlignLeft | Qt::AlignVCenter, shown);
}

}  // namespace velmora
