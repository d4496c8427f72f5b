/*
 * Turns twips layout rectangles into pixel geometry for labels, and supplies the caption strings
 * and the font that the windows are built from.
 */
#include "twips.h"

#include <QLabel>

namespace velmora {

QRect pixelRect(const TwipsRect& place)
{
    return {pixels(place.x), pixels(place.y), pixels(place.width), pixels(place.height)};
}

void placeLabel(QLabel* label, const TwipsRect& place)
{
    label->setGeometry(pixelRect(place));
    // A zero width sizes the label to its text; otherwise a wrapped label may only widen, never
    // narrow.
    if (place.width == 0)
        label->adjustSize();
    else if (label->wordWrap() && label->minimumSizeHint().width() > label->width())
        label->resize(label->minimumSizeHint().width(), label->height());
}

QString captionText(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QFont captionFont(bool bold, double pointSize)
{
    QFont font(QStringLiteral("Sans Serif"));
    font.setStyleHint(QFont::SansSerif);
    font.setPointSizeF(pointSize);
    font.setBold(bold);
    return font;
}

}  // namespace velmora
