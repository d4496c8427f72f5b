#include "window_place.h"

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>

#include "twips.h"

namespace velmora {

void centreOnScreen(QWidget* window)
{
    const QScreen* screen = window->screen() != nullptr ? window->screen() : QGuiApplication::primaryScreen();
    if (screen == nullptr)
        return;
    const QSize area = screen->geometry().size();
    const int left = centredOffset(area.width() * kTwipsPerPixel, window->width() * kTwipsPerPixel);
    const int top = centredOffset(area.height() * kTwipsPerPixel, window->height() * kTwipsPerPixel);
    window->move(screen->geometry().topLeft() + QPoint(left / kTwipsPerPixel, top / kTwipsPerPixel));
}

void paintWhite(QWidget* widget)
{
    QPalette palette = widget->palette();
    palette.setColor(widget->backgroundRole(), Qt::white);
    widget->setPalette(palette);
    widget->setAutoFillBackground(true);
}

void paintWhiteFace(QPushButton* button)
{
    QPalette palette = button->palette();
    palette.setColor(QPalette::Button, Qt::white);
    button->setPalette(palette);
}

QLabel* makeCaption(QWidget* parent, std::string_view name, std::string_view text, const TwipsRect& place,
                    const QFont& font)
{
    auto* label = new QLabel(captionText(text), parent);
    label->setObjectName(captionText(name));
    label->setFont(font);
    placeLabel(label, place);
    return label;
}

}  // namespace velmora
