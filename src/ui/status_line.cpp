#include "status_line.h"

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

void StatusLine::fitText()
{
    drawnFont_ = font();
    while (drawnFont_.pointSizeF() - kPointStep >= kSmallestPointSize &&
           QFontMetrics(drawnFont_).horizontalAdvance(text()) > room())
        drawnFont_.setPointSizeF(drawnFont_.pointSizeF() - kPointStep);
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
