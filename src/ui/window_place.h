#pragma once

#include <string_view>

#include <QPushButton>

#include "core/panel.h"
#include "twips.h"

class QAbstractItemView;
class QLabel;

namespace velmora {

// Where a window of `window` twips stands to sit in the middle of a screen of
// `screen` twips: the difference halved, the remainder dropped toward zero.
constexpr int centredOffset(int screenTwips, int windowTwips)
{
    return (screenTwips - windowTwips) / 2;
}

// Moves a window to the centre of its screen, reckoned in twips as above.
void centreOnScreen(QWidget* window);

// For a window laid out larger than some screens (a small one, or any at a
// large scale): its layout goes into a scroll area that shows bars only when
// the window is smaller than its content, and the window opens at
// `preferred` (its content's own size when empty), bounded by its screen's
// available area and placed within it.
void fitWithinScreen(QWidget& window, QSize preferred = {});

// Whether the desktop's palette is a dark one (light text on a dark window).
bool desktopIsDark();
// On a dark desktop, a list's check boxes drawn with an outline that shows.
void keepCheckBoxesSeen(QAbstractItemView* view);

// The windows' white face, standing in for their background picture; on a
// dark desktop, the desktop's own colours.
void paintWhite(QWidget* widget);
// A command button with a white face, as the window's graphical buttons have.
void paintWhiteFace(QPushButton* button);

// A caption label at its place, transparent on its window; a width of 0 sizes it to its text.
QLabel* makeCaption(QWidget* parent, std::string_view name, std::string_view text, const TwipsRect& place,
                    const QFont& font = captionFont());

}  // namespace velmora
