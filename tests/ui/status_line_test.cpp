/*
 * Checks the status label of the main window against the strip it sits in. Each status text the
 * window can show must fit whole at no less than 6.5 points. A short text keeps its 8.25-point
 * size, while an overlong one drops to 6.5 points, is cut, and keeps its whole text in the
 * tooltip.
 */
#include "ui/status_line.h"

#include <gtest/gtest.h>

#include "ui/twips.h"

namespace velmora {
namespace {

// Every text the main window's status line shows, with the widest numbers
// it can hold, is shown whole at a readable size on the line's 2595 twips.
TEST(StatusLineTest, EveryTextTheWindowShowsFitsTheLine)
{
    QWidget window;
    StatusLine line(QString(), &window);
    // pixelRect turns the line's twip rectangle into pixels, so the label is sized exactly as the
    // main window places it.
    line.setGeometry(pixelRect({7740, 3780, 2595, 225}));
    // Numbers and runs of dots appear at their widest here, such as 99999 dropped, so a pass also
    // covers every shorter variant of the same text.
    const char* const texts[] = {
        " MIDI Sysex Status",
        " Waiting for data...",
        " Receiving data...................",
        " Sysex Data Received!",
        " Receiving stopped",
        " Sending data...",
        " Data Sent!",
        " Data Sent! (no program)",
        " Nothing sent: no entry chosen",
        " Nothing sent: entry is empty",
        " Input not open: see SETUP",
        " Saving data...",
        " Sysex Data Saved!",
        " Nothing saved: no entry chosen",
        " Nothing saved: entry is empty",
        " Save cancelled",
        " Save failed",
        "List cleared...",
        "Copyed to message...",
        " Library full: Clear List first",
        " Library full: 99999 dropped",
        " Cut-short sysex dropped",
        " Edits replaced: Ctrl+Z undoes",
        " New entry added",
        " Compare: the earlier voice",
        " Compare off: edited voice",
    };
    for (const char* text : texts) {
        line.setText(QString::fromLatin1(text));
        // The failure output names the text, since a loop failure would otherwise not say which
        // entry broke.
        EXPECT_TRUE(line.showsWholeText()) << '"' << text << '"';
        EXPECT_GE(line.drawnPointSize(), 6.5) << '"' << text << '"';
    }
}

TEST(StatusLineTest, AShortTextKeepsItsSizeAndALongOneLosesOnlyItsMiddle)
{
    QWidget window;
    StatusLine line(QString(), &window);
    line.setGeometry(pixelRect({7740, 3780, 2595, 225}));
    line.setText(QStringLiteral(" Data Sent!"));
    EXPECT_DOUBLE_EQ(line.drawnPointSize(), 8.25);

    // 400 extra dots make the text far wider than the line even at the smallest size, so a cut is
    // certain.
    const QString longReception = QStringLiteral(" Receiving data...") + QString(400, QLatin1Char('.'));
    line.setText(longReception);
    EXPECT_FALSE(line.showsWholeText());
    EXPECT_DOUBLE_EQ(line.drawnPointSize(), 6.5);
    // The tooltip keeps the whole text that the label can no longer show.
    EXPECT_EQ(line.toolTip(), longReception);
}

}  // namespace
}  // namespace velmora
