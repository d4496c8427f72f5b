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

bool desktopIsDark()
{
    const QPalette desktop = QGuiApplication::palette();
    return desktop.color(QPalette::Window).lightness() < desktop.color(QPalette::WindowText).lightness();
}

// On a dark desktop the windows take its colours, so their text stays readable.
void paintWhite(QWidget* widget)
{
    widget->setAutoFillBackground(true);
    if (desktopIsDark())
        return;
    QPalette palette = widget->palette();
    palette.setColor(widget->backgroundRole(), Qt::white);
    widget->setPalette(palette);
}

void paintWhiteFace(QPushButton* button)
{
    if (desktopIsDark())
        return;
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
