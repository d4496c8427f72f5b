#pragma once

#include <array>

#include <QHash>
#include <QWidget>

namespace velmora {

// Two octaves of piano keys, played with the mouse (press, glide while held,
// release) and with the computer keyboard's two letter rows: Z S X D C V G B
// H N J M the lower octave, Q 2 W 3 E R 5 T 6 Y 7 U the upper. Minus and plus
// (or the left and right arrows) shift the octaves. Key repeat plays nothing
// again; every note is released when the strip loses focus or is hidden.
// A key's release waits a moment before it ends the note: an X server's key
// repeat sends a release and a press together, which may not be marked as a
// repeat, and the press that follows at once takes the release back.
class KeyboardStrip : public QWidget {
    Q_OBJECT

public:
    static constexpr int kKeys = 24;
    static constexpr int kVelocity = 100;
    // Longer than a repeat's release and press lie apart, shorter than a trill.
    static constexpr int kReleaseGraceMs = 25;

    explicit KeyboardStrip(QWidget* parent = nullptr);

    int lowestNote() const { return lowestNote_; }
    // Moves the strip by whole octaves, keeping every key a MIDI note; held
    // notes sound on until they are released.
    void shiftOctaves(int octaves);

    // Where the key of `note` is drawn; empty when the strip does not show it.
    QRect keyRect(int note) const;
    // The key under `point`, black keys first; -1 for none.
    int noteAt(const QPoint& point) const;
    bool isHeld(int note) const;
    void releaseAll();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void noteOn(int note, int velocity);
    void noteOff(int note);
    void lowestNoteChanged(int note);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void hold(int note);
    void letGo(int note);
    void moveMouseTo(int note);
    void releaseKeyLater(int key);

    int lowestNote_ = 48;
    int mouseNote_ = -1;
    QHash<int, int> keyNotes_;  // a held computer key to the note it started
    QHash<int, quint64> releasing_;  // a released key, until its grace ends
    quint64 releases_ = 0;
    std::array<int, 128> holds_{};  // how many keys and the mouse hold each note
};

}  // namespace velmora
