#pragma once

#include <functional>
#include <optional>

#include <QByteArray>

namespace velmora::midi {

// The note the user plays to hear the voice being edited: note on while held,
// note off when let go. It remembers the note that sounds, on the channel it
// began on, so that every way out of the editor can end it.
class TestNote {
public:
    using Send = std::function<void(const QByteArray&)>;

    static constexpr int kDefaultChannel = 1;
    static constexpr int kDefaultNote = 60;  // middle C
    static constexpr int kDefaultVelocity = 100;

    // `send` hands one MIDI message to the output.
    explicit TestNote(Send send);

    // Channel 1 to 16, note 0 to 127, velocity 1 to 127; values outside are
    // brought to the nearest end. A note that sounds keeps its own until it ends.
    void setChannel(int channel);
    void setNote(int note);
    void setVelocity(int velocity);
    int channel() const { return channel_; }
    int note() const { return note_; }
    int velocity() const { return velocity_; }

    // Note on; a note still sounding is ended first.
    void press();
    // Note off for the note that sounds; nothing when none does.
    void release();
    // Note off, then All Notes Off on the channel: for leaving or closing the
    // window, a port change and exit.
    void silence();
    // The note that sounds is ended and struck again, so that it sounds with
    // the voice just sent; nothing when none does.
    void restrike();
    bool sounding() const { return sounding_.has_value(); }

private:
    struct Sounding {
        int channel;
        int note;
    };

    void strike(Sounding note);

    Send send_;
    int channel_ = kDefaultChannel;
    int note_ = kDefaultNote;
    int velocity_ = kDefaultVelocity;
    std::optional<Sounding> sounding_;
};

}  // namespace velmora::midi
