#pragma once

#include <string_view>

#include "core/panel.h"

class QLabel;
class QWidget;

namespace velmora {

// Where a window of `window` twips stands to sit in the middle of a screen of
// `screen` twips: the difference halved, the remainder dropped toward zero.
constexpr int centredOffset(int screenTwips, int windowTwips)
{
    return (screenTwips - windowTwips) / 2;
}

// Moves a window to the centre of its screen, reckoned in twips as above.
void centreOnScreen(QWidget* window);

// The auxiliary windows' white face, standing in for their background picture.
void paintWhite(QWidget* widget);

// A transparent caption label of `pointSize` bold at its place; a width of 0 sizes it to its text.
QLabel* makeCaption(QWidget* parent, std::string_view name, std::string_view text, const TwipsRect& place,
                    double pointSize = 8.25);

}  // namespace velmora
