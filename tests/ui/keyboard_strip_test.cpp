// The preview's keyboard strip, played with the computer keyboard and the mouse.
#include <gtest/gtest.h>

#include <array>

#include <QApplication>
#include <QKeyEvent>
#include <QSignalSpy>
#include <QTest>

#include "ui/keyboard_strip.h"

namespace velmora {
namespace {

// Shows the strip at a fixed 560×110 before each test, so that keyRect and noteAt give points the
// mouse tests can click. It also records every noteOn and noteOff.
class KeyboardStripTest : public testing::Test {
public:
    void SetUp() override
    {
        strip.resize(560, 110);
        strip.show();
        // Waiting for the window to be exposed lets mouse events land on a widget that is on
        // screen and laid out.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&strip));
    }

    // The notes of every noteOn (or noteOff) so far.
    static std::vector<int> notes(const QSignalSpy& spy)
    {
        // Gives the first argument of each recorded signal, in the order the signals were emitted.
        std::vector<int> played;
        for (const QList<QVariant>& arguments : spy)
            played.push_back(arguments.at(0).toInt());
        return played;
    }

    // Builds and delivers the key event by hand, so that a test can mark a press or release as
    // auto-repeat, which the QTest key calls in these tests leave unmarked.
    void sendKey(QEvent::Type type, Qt::Key key, bool autoRepeat = false, Qt::KeyboardModifiers modifiers = {})
    {
        QKeyEvent event(type, key, modifiers, QString(), autoRepeat);
        QApplication::sendEvent(&strip, &event);
    }

    // Declared before the two spies, because members are built in declaration order and each spy
    // connects to strip.
    KeyboardStrip strip;
    QSignalSpy ons{&strip, &KeyboardStrip::noteOn};
    QSignalSpy offs{&strip, &KeyboardStrip::noteOff};
};

// A key and the MIDI note it should play while the strip's lowest note is 48.
struct LetterCase {
    Qt::Key key;
    int note;
};

// C3 (48) upwards, as a piano's keys lie under the two letter rows and the rows above them.
TEST_F(KeyboardStripTest, LetterRowsPlayTwoOctaves)
{
    // The lower rows play 48 to 59 and the upper rows play 60 to 71, so Q sounds 48 + 12 = 60, one
    // octave above Z.
    constexpr std::array<LetterCase, 24> cases{{
        {Qt::Key_Z, 48}, {Qt::Key_S, 49}, {Qt::Key_X, 50}, {Qt::Key_D, 51}, {Qt::Key_C, 52}, {Qt::Key_V, 53},
        {Qt::Key_G, 54}, {Qt::Key_B, 55}, {Qt::Key_H, 56}, {Qt::Key_N, 57}, {Qt::Key_J, 58}, {Qt::Key_M, 59},
        {Qt::Key_Q, 60}, {Qt::Key_2, 61}, {Qt::Key_W, 62}, {Qt::Key_3, 63}, {Qt::Key_E, 64}, {Qt::Key_R, 65},
        {Qt::Key_5, 66}, {Qt::Key_T, 67}, {Qt::Key_6, 68}, {Qt::Key_Y, 69}, {Qt::Key_7, 70}, {Qt::Key_U, 71},
    }};
    ASSERT_EQ(strip.lowestNote(), 48);
    for (const LetterCase& c : cases) {
        // Cleared for each case, so the checks below see exactly this key's one note on and one
        // note off.
        ons.clear();
        offs.clear();
        QTest::keyPress(&strip, c.key);
        EXPECT_TRUE(strip.isHeld(c.note)) << c.note;
        QTest::keyRelease(&strip, c.key);
        // The note off is waited for rather than checked at once after the release.
        QTRY_COMPARE(offs.size(), 1);
        EXPECT_EQ(notes(ons), std::vector<int>{c.note});
        EXPECT_EQ(notes(offs), std::vector<int>{c.note});
    }
    // After the loop, ons holds only U's note on from the last case. Neither A nor Ctrl+Z may add
    // another, so the count stays 1.
    QTest::keyClick(&strip, Qt::Key_A);
    QTest::keyClick(&strip, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(ons.size(), 1) << "A is no note, Ctrl+Z a shortcut";
}

TEST_F(KeyboardStripTest, OctaveKeysAndLimitsShiftTheStrip)
{
    // Five changes are traced here: + takes 48 to 60, so Z plays 60; − takes it back to 48; Left
    // takes it to 36; −10 stops at 0; +10 stops at 96.
    QSignalSpy shifts(&strip, &KeyboardStrip::lowestNoteChanged);
    QTest::keyClick(&strip, Qt::Key_Plus);
    QTest::keyClick(&strip, Qt::Key_Z);
    EXPECT_EQ(notes(ons), std::vector<int>{60});
    QTest::keyClick(&strip, Qt::Key_Minus);
    QTest::keyClick(&strip, Qt::Key_Left);
    EXPECT_EQ(strip.lowestNote(), 36);
    strip.shiftOctaves(-10);
    EXPECT_EQ(strip.lowestNote(), 0);
    // From 0, ten octaves would be 120. The strip stops at 96 because 108 would put its top key at
    // 131.
    strip.shiftOctaves(10);
    EXPECT_EQ(strip.lowestNote(), 96) << "the strip's highest key is still a MIDI note: 96 + 23 = 119";
    EXPECT_EQ(shifts.size(), 5);
}

TEST_F(KeyboardStripTest, NoteHeldAcrossAnOctaveShiftStopsWhereItStarted)
{
    // Z starts 48. After the strip moves up an octave, the release must still stop 48 and not 60.
    QTest::keyPress(&strip, Qt::Key_Z);
    strip.shiftOctaves(1);
    QTest::keyRelease(&strip, Qt::Key_Z);
    QTRY_COMPARE(offs.size(), 1);
    EXPECT_EQ(notes(offs), std::vector<int>{48});
}

TEST_F(KeyboardStripTest, KeyRepeatPlaysNothingAgain)
{
    // Only this first press is a real one. The three release and press pairs after it are marked
    // as key repeat and must neither stop nor restart note 50.
    sendKey(QEvent::KeyPress, Qt::Key_X);
    for (int i = 0; i < 3; ++i) {
        sendKey(QEvent::KeyRelease, Qt::Key_X, true);
        sendKey(QEvent::KeyPress, Qt::Key_X, true);
    }
    EXPECT_TRUE(strip.isHeld(50));
    sendKey(QEvent::KeyRelease, Qt::Key_X);
    QTRY_COMPARE(offs.size(), 1);
    EXPECT_EQ(notes(ons), std::vector<int>{50});
    EXPECT_EQ(notes(offs), std::vector<int>{50});
}

// Three keys held together, each repeating as an X server repeats the last
// key pressed, its release and press not always marked as a repeat: all
// three sound until each is let go, and none starts again.
TEST_F(KeyboardStripTest, KeysHeldTogetherSoundUntilEachIsLetGo)
{
    // Only B, the last key pressed, repeats. Its repeats are flagged at i = 0, 2 and 4 and
    // unflagged at i = 1 and 3, so the strip cannot rely on the flag.
    for (Qt::Key key : {Qt::Key_Z, Qt::Key_C, Qt::Key_B})
        sendKey(QEvent::KeyPress, key);
    for (int i = 0; i < 5; ++i) {
        sendKey(QEvent::KeyRelease, Qt::Key_B, i % 2 == 0);
        sendKey(QEvent::KeyPress, Qt::Key_B, i % 2 == 0);
        QTest::qWait(10);
    }
    // Waiting twice the grace period shows that no held note gets a late note off from B's
    // repeats.
    QTest::qWait(2 * KeyboardStrip::kReleaseGraceMs);
    for (int note : {48, 52, 55})
        EXPECT_TRUE(strip.isHeld(note)) << note;
    EXPECT_EQ(notes(ons), (std::vector<int>{48, 52, 55}));
    EXPECT_TRUE(offs.isEmpty());
    // Letting go of C stops 52 alone, while Z and B keep sounding.
    sendKey(QEvent::KeyRelease, Qt::Key_C);
    QTRY_COMPARE(offs.size(), 1);
    EXPECT_EQ(notes(offs), std::vector<int>{52});
    EXPECT_TRUE(strip.isHeld(48));
    EXPECT_TRUE(strip.isHeld(55));
    sendKey(QEvent::KeyRelease, Qt::Key_Z);
    sendKey(QEvent::KeyRelease, Qt::Key_B);
    QTRY_COMPARE(offs.size(), 3);
    EXPECT_EQ(ons.size(), 3);
}

TEST_F(KeyboardStripTest, FocusLossAndHidingReleaseEveryNote)
{
    // Each pass holds two keys and a mouse note, then drops them by one kind of event. The pass
    // ends by showing the strip again for the next pass.
    for (QEvent::Type release : {QEvent::FocusOut, QEvent::Hide}) {
        offs.clear();
        QTest::keyPress(&strip, Qt::Key_Z);
        QTest::keyPress(&strip, Qt::Key_C);
        QTest::mousePress(&strip, Qt::LeftButton, {}, strip.keyRect(67).center());
        if (release == QEvent::FocusOut) {
            QFocusEvent focusOut(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
            QApplication::sendEvent(&strip, &focusOut);
        } else {
            strip.hide();
        }
        std::vector<int> released = notes(offs);
        // Sorted, since the test does not fix the order in which the held notes are stopped.
        std::ranges::sort(released);
        EXPECT_EQ(released, (std::vector<int>{48, 52, 67})) << "after event " << release;
        for (int note : {48, 52, 67})
            EXPECT_FALSE(strip.isHeld(note));
        // These releases come after their notes have already stopped, so they must not send a
        // second note off.
        QTest::keyRelease(&strip, Qt::Key_Z);
        QTest::mouseRelease(&strip, Qt::LeftButton, {}, strip.keyRect(67).center());
        QTest::qWait(2 * KeyboardStrip::kReleaseGraceMs);
        EXPECT_EQ(offs.size(), 3) << "a key let go later stops nothing more";
        strip.show();
    }
}

TEST_F(KeyboardStripTest, MouseGlidesOverTheKeysWhileHeld)
{
    QTest::mousePress(&strip, Qt::LeftButton, {}, strip.keyRect(60).center());
    // Built by hand so that the move carries the held left button, which makes it a glide from 60
    // to 61.
    QMouseEvent move(QEvent::MouseMove, QPointF(strip.keyRect(61).center()), strip.mapToGlobal(QPointF(strip.keyRect(61).center())),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&strip, &move);
    QTest::mouseRelease(&strip, Qt::LeftButton, {}, strip.keyRect(61).center());
    EXPECT_EQ(notes(ons), (std::vector<int>{60, 61}));
    EXPECT_EQ(notes(offs), (std::vector<int>{60, 61}));
}

TEST_F(KeyboardStripTest, BlackKeysLieOverTheWhiteOnes)
{
    // C#4 between C4 and D4, over both; D4 below the black keys' ends is D4.
    const QRect cSharp = strip.keyRect(61);
    // The black key starts right of C4's left edge and ends left of D4's right edge, so it
    // overlaps both white keys.
    EXPECT_LT(strip.keyRect(60).left(), cSharp.left());
    EXPECT_GT(strip.keyRect(62).right(), cSharp.right());
    EXPECT_EQ(strip.noteAt(cSharp.center()), 61);
    // Five pixels above the bottom is below the black keys' ends, so D4's column there gives D4.
    EXPECT_EQ(strip.noteAt({strip.keyRect(62).center().x(), strip.height() - 5}), 62);
    // 47 and 72 lie just outside the 24 keys from 48 to 71, so they have no rectangle.
    EXPECT_TRUE(strip.keyRect(47).isEmpty());
    EXPECT_TRUE(strip.keyRect(72).isEmpty());
}

}  // namespace
}  // namespace velmora
