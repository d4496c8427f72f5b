/*
 * Draws two octaves of piano keys and turns mouse presses, glides and the letter keys into noteOn
 * and noteOff signals. The mouse and every letter key go through hold and letGo, which count the
 * holders of each note in holds_. A note sounds once however many hold it, and ends when the last
 * lets go. keyNotes_ records the note a key started, so an octave shift between press and release
 * still ends that note. A key release is deferred by releaseKeyLater's timer, and releasing_ lets
 * an immediate re-press cancel it. Losing focus or being hidden releases everything.
 */
#include "keyboard_strip.h"

#include <algorithm>

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>

#include "voice_pictures.h"

namespace velmora {
namespace {

struct LetterKey {
    Qt::Key key;
    int offset;  // semitones above the strip's lowest note
};

// As most software instruments lay them out: the bottom letter row plays the
// lower octave's white keys with its black keys on the row above, the top
// letter row the upper octave's with the digits above it.
constexpr std::array<LetterKey, KeyboardStrip::kKeys> kLetterKeys{{
    {Qt::Key_Z, 0},  {Qt::Key_S, 1},  {Qt::Key_X, 2},  {Qt::Key_D, 3},  {Qt::Key_C, 4},  {Qt::Key_V, 5},
    {Qt::Key_G, 6},  {Qt::Key_B, 7},  {Qt::Key_H, 8},  {Qt::Key_N, 9},  {Qt::Key_J, 10}, {Qt::Key_M, 11},
    {Qt::Key_Q, 12}, {Qt::Key_2, 13}, {Qt::Key_W, 14}, {Qt::Key_3, 15}, {Qt::Key_E, 16}, {Qt::Key_R, 17},
    {Qt::Key_5, 18}, {Qt::Key_T, 19}, {Qt::Key_6, 20}, {Qt::Key_Y, 21}, {Qt::Key_7, 22}, {Qt::Key_U, 23},
}};

struct OctaveKey {
    Qt::Key key;
    int octaves;
};

constexpr std::array<OctaveKey, 5> kOctaveKeys{{
    {Qt::Key_Minus, -1}, {Qt::Key_Left, -1}, {Qt::Key_Plus, 1}, {Qt::Key_Equal, 1}, {Qt::Key_Right, 1}}};

constexpr int kWhiteKeys = 14;
// 127 - 24 + 1 = 104, the highest start that keeps the top key at 127. shiftOctaves rounds it down
// to whole octaves: 104 / 12 * 12 = 96, whose top key is 96 + 23 = 119.
constexpr int kHighestLowestNote = 127 - KeyboardStrip::kKeys + 1;
constexpr double kBlackWidth = 0.6;    // of a white key
constexpr double kBlackHeight = 0.62;  // of the strip

// Which of the octave's twelve notes are black, and the white key each
// black one sits to the right of.
constexpr std::array<bool, 12> kBlack{false, true, false, true, false, false, true, false, true, false, true, false};
// For a black note this is the white key to its left. Example: offset 13 (the second octave's
// first black key) gives 1 * 7 + 0 = 7, so it sits at the right edge of white key 7.
constexpr std::array<int, 12> kWhiteIndex{0, 0, 1, 1, 2, 3, 3, 4, 4, 5, 5, 6};

bool isBlack(int offset)
{
    return kBlack[static_cast<std::size_t>(offset % 12)];
}

int whiteIndex(int offset)
{
    // Example: offset 16 gives 16 / 12 * 7 + kWhiteIndex[4] = 7 + 2 = 9, the tenth white key.
    // Offsets are expected in 0..23, so the modulo never sees a negative.
    return offset / 12 * 7 + kWhiteIndex[static_cast<std::size_t>(offset % 12)];
}

const LetterKey* letterKey(int key)
{
    const auto found = std::ranges::find(kLetterKeys, key, &LetterKey::key);
    return found == kLetterKeys.end() ? nullptr : &*found;
}

const OctaveKey* octaveKey(int key)
{
    const auto found = std::ranges::find(kOctaveKeys, key, &OctaveKey::key);
    return found == kOctaveKeys.end() ? nullptr : &*found;
}

// Shortcuts with Ctrl, Alt or Meta belong to the window, not to the strip.
bool isShortcut(const QKeyEvent* event)
{
    return (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) != 0;
}

}  // namespace

KeyboardStrip::KeyboardStrip(QWidget* parent) : QWidget(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAccessibleName(QStringLiteral("Keyboard"));
    setToolTip(QStringLiteral("Play with the mouse, or with Z S X D C ... M and Q 2 W 3 E ... U; "
                              "minus and plus shift the octaves"));
}

void KeyboardStrip::shiftOctaves(int octaves)
{
    // Example: from 48, one octave up gives 60. From 96, one up gives 108, which is clamped back
    // to 96, so nothing repaints and no signal is sent. Held notes keep sounding, since keyNotes_
    // and mouseNote_ store absolute notes.
    const int lowest = std::clamp(lowestNote_ + 12 * octaves, 0, kHighestLowestNote / 12 * 12);
    if (lowest == lowestNote_)
        return;
    lowestNote_ = lowest;
    update();
    emit lowestNoteChanged(lowestNote_);
}

QRect KeyboardStrip::keyRect(int note) const
{
    const int offset = note - lowestNote_;
    if (offset < 0 || offset >= kKeys)
        return {};
    // With width 280 each of the 14 white keys is 20 wide. A black key is 12 wide, centred on its
    // white key's right edge at left + 20 - 6.
    const double whiteWidth = static_cast<double>(width()) / kWhiteKeys;
    const double left = whiteIndex(offset) * whiteWidth;
    if (!isBlack(offset))
        return QRectF(left, 0, whiteWidth, height()).toAlignedRect().adjusted(0, 0, -1, -1);
    const double blackWidth = whiteWidth * kBlackWidth;
    return QRectF(left + whiteWidth - blackWidth / 2, 0, blackWidth, height() * kBlackHeight).toRect();
}

int KeyboardStrip::noteAt(const QPoint& point) const
{
    // Black rectangles overlap the whites beneath them, so they are tested first and win where
    // both contain the point.
    for (bool black : {true, false})
        for (int offset = 0; offset < kKeys; ++offset)
            if (isBlack(offset) == black && keyRect(lowestNote_ + offset).contains(point))
                return lowestNote_ + offset;
    return -1;
}

bool KeyboardStrip::isHeld(int note) const
{
    // Out-of-range notes, such as the -1 for none, read as not held instead of indexing past
    // holds_.
    return note >= 0 && note < static_cast<int>(holds_.size()) && holds_[static_cast<std::size_t>(note)] > 0;
}

void KeyboardStrip::releaseAll()
{
    // Releasing the mouse's note goes through the count, so a note a letter key still holds would
    // keep sounding until that key's letGo below.
    moveMouseTo(-1);
    for (int note : std::as_const(keyNotes_))
        letGo(note);
    keyNotes_.clear();
    releasing_.clear();
}

QSize KeyboardStrip::sizeHint() const
{
    return {kWhiteKeys * 40, 110};
}

QSize KeyboardStrip::minimumSizeHint() const
{
    return {kWhiteKeys * 18, 60};
}

void KeyboardStrip::hold(int note)
{
    // The post-increment tests the old count: only the first holder emits noteOn. A note pressed
    // by both the mouse and a key sounds once.
    if (holds_[static_cast<std::size_t>(note)]++ == 0) {
        emit noteOn(note, kVelocity);
        update();
    }
}

void KeyboardStrip::letGo(int note)
{
    // Each letGo must pair with an earlier hold of the same note; only the last release emits
    // noteOff.
    if (--holds_[static_cast<std::size_t>(note)] == 0) {
        emit noteOff(note);
        update();
    }
}

// The mouse's note follows it while the button is held: a glide over the keys.
void KeyboardStrip::moveMouseTo(int note)
{
    if (note == mouseNote_)
        return;
    if (mouseNote_ >= 0)
        letGo(mouseNote_);
    mouseNote_ = note;
    if (mouseNote_ >= 0)
        hold(mouseNote_);
}

void KeyboardStrip::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().window());
    const QColor heldColour(0xf0b429);
    // White keys are painted first so the black keys land on top of them.
    for (bool black : {false, true}) {
        for (int offset = 0; offset < kKeys; ++offset) {
            if (isBlack(offset) != black)
                continue;
            const int note = lowestNote_ + offset;
            const QRect key = keyRect(note);
            painter.setPen(Qt::black);
            painter.setBrush(isHeld(note) ? heldColour : (black ? QColor(Qt::black) : QColor(Qt::white)));
            painter.drawRect(key);
            // Each octave's first key, at offsets 0 and 12, is labelled with its note name.
            if (offset % 12 == 0) {
                painter.setPen(Qt::darkGray);
                painter.drawText(key.adjusted(0, 0, 0, -4), Qt::AlignHCenter | Qt::AlignBottom,
                                 QString::fromStdString(noteName(note)));
            }
        }
    }
    if (hasFocus()) {
        painter.setPen(QPen(palette().highlight(), 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(rect().adjusted(1, 1, -1, -1));
    }
}

void KeyboardStrip::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    setFocus(Qt::MouseFocusReason);
    moveMouseTo(noteAt(event->position().toPoint()));
}

void KeyboardStrip::mouseMoveEvent(QMouseEvent* event)
{
    if (event->buttons() & Qt::LeftButton)
        moveMouseTo(noteAt(event->position().toPoint()));
}

void KeyboardStrip::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        moveMouseTo(-1);
}

void KeyboardStrip::keyPressEvent(QKeyEvent* event)
{
    if (isShortcut(event))
        return QWidget::keyPressEvent(event);
    if (const LetterKey* letter = letterKey(event->key())) {
        // A press at once after the key's release was the key repeating.
        if (releasing_.remove(letter->key) > 0)
            return;
        // A key already in keyNotes_ holds its note, so no second press can add a second hold.
        if (!event->isAutoRepeat() && !keyNotes_.contains(letter->key)) {
            const int note = lowestNote_ + letter->offset;
            keyNotes_.insert(letter->key, note);
            hold(note);
        }
        return;
    }
    if (const OctaveKey* octave = octaveKey(event->key())) {
        if (!event->isAutoRepeat())
            shiftOctaves(octave->octaves);
        return;
    }
    QWidget::keyPressEvent(event);
}

void KeyboardStrip::keyReleaseEvent(QKeyEvent* event)
{
    if (event->isAutoRepeat() || !keyNotes_.contains(event->key()))
        return QWidget::keyReleaseEvent(event);
    // Only keys that started a note get here; others go to the base handler above.
    releaseKeyLater(event->key());
}

void KeyboardStrip::releaseKeyLater(int key)
{
    // The sequence number marks this release. A later release of the same key overwrites the
    // entry, and this timer then finds a different number and does nothing.
    const quint64 release = ++releases_;
    releasing_.insert(key, release);
    QTimer::singleShot(kReleaseGraceMs, this, [this, key, release] {
        // The key may also be gone because releaseAll ran before the timer fired; letGo has then
        // been called already.
        if (releasing_.value(key) != release || !keyNotes_.contains(key))
            return;
        releasing_.remove(key);
        letGo(keyNotes_.take(key));
    });
}

void KeyboardStrip::focusOutEvent(QFocusEvent* event)
{
    releaseAll();
    QWidget::focusOutEvent(event);
    update();
}

void KeyboardStrip::hideEvent(QHideEvent* event)
{
    releaseAll();
    QWidget::hideEvent(event);
}

}  // namespace velmora
