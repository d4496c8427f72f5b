#include "window_place.h"

#include <algorithm>

#include <QAbstractItemView>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QScreen>
#include <QScrollArea>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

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

namespace {

// The style draws a check box's outline a shade darker than the window's
// colour: on a dark desktop, nearly the list's own. Items are drawn as if the
// window were the colour of their text, which leaves the outline a light grey.
class SeenCheckBoxes : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        option->palette.setColor(QPalette::Window, option->palette.color(QPalette::Text));
    }
};

}  // namespace

void keepCheckBoxesSeen(QAbstractItemView* view)
{
    if (desktopIsDark())
        view->setItemDelegate(new SeenCheckBoxes(view));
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

namespace velmora {

namespace {

// Room the window manager's frame and title bar take around a window.
constexpr QSize kFrameAllowance{16, 48};

// Scrolls only to show what has the focus: the keys a window gives meaning
// to (the arrows, Delete) reach the window rather than moving the view.
class FocusScrollArea : public QScrollArea {
public:
    using QScrollArea::QScrollArea;

protected:
    void keyPressEvent(QKeyEvent* event) override { event->ignore(); }
};

}  // namespace

void fitWithinScreen(QWidget& window, QSize preferred)
{
    if (QLayout* laidOut = window.layout()) {
        auto* content = new QWidget;
        content->setObjectName(window.objectName() + QStringLiteral("Content"));
        content->setLayout(laidOut);  // takes the layout and its widgets over from the window
        auto* scroll = new FocusScrollArea(&window);
        scroll->setObjectName(QStringLiteral("scroll"));
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        scroll->setWidget(content);
        auto* outer = new QVBoxLayout(&window);
        outer->setContentsMargins(0, 0, 0, 0);
        outer->addWidget(scroll);
        if (preferred.isEmpty())
            preferred = content->sizeHint();
    }
    QScreen* screen = window.screen() != nullptr ? window.screen() : QGuiApplication::primaryScreen();
    if (screen == nullptr) {
        window.resize(preferred);
        return;
    }
    const QRect area = screen->availableGeometry();
    window.resize(preferred.boundedTo(area.size() - kFrameAllowance));
    QRect placed(window.pos(), window.size() + kFrameAllowance);
    if (!area.contains(placed)) {
        placed.moveLeft(std::clamp(placed.left(), area.left(), area.right() - placed.width() + 1));
        placed.moveTop(std::clamp(placed.top(), area.top(), area.bottom() - placed.height() + 1));
        window.move(placed.topLeft());
    }
}

}  // namespace velmora
