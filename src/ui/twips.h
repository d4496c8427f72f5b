#pragma once

#include <QFont>
#include <QRect>
#include <QString>

#include <string_view>

class QLabel;

namespace velmora {

// Layouts are given in twips; at 96 DPI a pixel is 15 twips. Qt scales these
// device-independent pixels on high-DPI screens.
constexpr int kTwipsPerPixel = 15;

// Places and sizes are in twips (1440 to the inch), from the client area's top left.
struct TwipsRect {
    int x, y, width, height;
};

constexpr int pixels(int twips)
{
    return (twips + kTwipsPerPixel / 2) / kTwipsPerPixel;
}

QRect pixelRect(const TwipsRect& place);

// Puts a label at its place. A width of 0 sizes it to its text; a wrapped
// label is widened where its longest word would not fit, so no word is cut.
void placeLabel(QLabel* label, const TwipsRect& place);

// Names and captions from the layout tables, as Qt strings.
QString captionText(std::string_view text);

// The windows' captions use an 8.25-point sans-serif face, bold or plain.
QFont captionFont(bool bold = true, double pointSize = 8.25);

}  // namespace velmora
