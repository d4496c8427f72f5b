#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTimer>

#include "core/voice_buffer.h"
#include "kept_choices.h"
#include "library/entry_send.h"

namespace velmora {

class EditSession;

namespace midi {
class LiveSender;
class MidiOutput;
class PaceClock;
class TestNote;
}  // namespace midi

// The one state of the output to the keyboard.
enum class LinkState {
    Closed,    // no output open
    Open,      // opened by SETUP or at start-up
    Gone,      // its device went away while it was open
    Reopened,  // its device came back and was opened again by itself
};

// Everything that goes to the keyboard goes through here: the user's sends
// (Send SysEx, Send from Editor, Randomize and Send, a voice sent to a bank),
// Live dumps and the test note. Every user send ends in one outcome, said
// once: sent, or why not. Every change of the output ends a sounding note
// first, and Live and the test note follow the output's state.
class KeyboardLink : public QObject {
    Q_OBJECT

public:
    explicit KeyboardLink(midi::MidiOutput& output, QObject* parent = nullptr);
    KeyboardLink(midi::MidiOutput& output, std::unique_ptr<midi::PaceClock> clock, QObject* parent = nullptr);
    ~KeyboardLink() override;

    // The output's state as it is now, whoever opened or closed it.
    LinkState state() const;
    bool outputUsable() const;

    // A user send: the bytes go out, and `sendFinished` says how it ended,
    // at once when the output cannot take it.
    void send(const EntrySend& send);
    // The same, and `done` hears how this send alone ended, as sendFinished says it.
    using SendDone = std::function<void(const QString& status, bool sent)>;
    void send(const EntrySend& send, SendDone done);
    int sendsUnderway() const { return static_cast<int>(underway_.size()); }
    // When the send answered last has left the cable, where the output knows it.
    std::optional<std::chrono::steady_clock::time_point> lastLeavesAt() const;
    // How much later than its answer a send may still leave (see OutputConnection).
    std::chrono::microseconds deliveryQuantum() const;
    // The output's count of cycles the MIDI system ran late, in which what it sent may be lost.
    std::uint64_t missedCycles() const;

    // Live: while on, each voice handed to `voiceChanged` goes to the
    // keyboard at once, paced to the cable. A voice the keyboard was just
    // sent by the user is not sent again.
    void setLive(bool on);
    bool live() const { return live_; }
    void voiceChanged(const VoiceBuffer& packedVoice);
    // Live follows the session's voice by itself: each change of it, with a
    // bank chosen, is handed to voiceChanged, and so is the voice when Live
    // turns on or the device comes back.
    void follow(const EditSession& session);
    void sendFollowedVoice();

    // The test note: held while Play (or Ctrl+Space) is held.
    void pressNote();
    void releaseNote();
    // The key that holds the note repeats while held, and a desktop may send
    // each repeat as a release and a press: a release counts only once no
    // press has followed it for kKeyRepeatGrace.
    static constexpr std::chrono::milliseconds kKeyRepeatGrace{60};
    void pressNoteByKey();
    void releaseNoteByKey();
    bool noteHeldByKey() const { return noteHeldByKey_; }
    // A voice played before it is the panel's (a child of the breeder): with
    // Live on it goes to the keyboard's bank as Live sends a voice, and the
    // test note plays it until stopPlayingVoice; with Live off, nothing.
    void playVoice(const VoiceBuffer& packedVoice);
    void stopPlayingVoice();
    // Ends a sounding note: note off and All Notes Off.
    void silenceNote();
    void setOptions(const SetupOptions& options);

    // The output is about to change (SETUP, a reopen by itself): a sounding note ends.
    void outputChanging();
    // The output changed, and what Live had on its way is forgotten;
    // `byItself` when the editor reopened a device that came back, rather
    // than the user choosing one.
    void outputChanged(bool byItself = false);

    midi::LiveSender& liveSender() { return *liveSender_; }

    const midi::TestNote& testNote() const { return *testNote_; }

signals:
    void stateChanged(LinkState state);
    // How a user send ended: " Data Sent!" (and its note), or why nothing went.
    void sendFinished(const QString& status, bool sent);
    // A voice dump went to the keyboard: "sent" by the user (a send, a set,
    // a slot), or "live". The bank it names now holds it.
    void voiceSent(const QByteArray& dump, const QString& how);

private:
    struct Underway {
        std::uint64_t send;
        std::string note;
        SendDone done;
        QByteArray bytes;
    };

    void answered(std::uint64_t send);
    void outputFailed(int code);
    void failUnderway(const QString& status);
    void said(LinkState state);
    void submitLive(const VoiceBuffer& packedVoice);

    midi::MidiOutput& output_;
    midi::LiveSender* liveSender_;
    std::unique_ptr<midi::TestNote> testNote_;
    // What the output's device last did of itself: went away, or came back.
    enum class Lately { Nothing, Gone, Reopened } lately_ = Lately::Nothing;
    LinkState said_ = LinkState::Closed;  // the state stateChanged last said
    bool live_ = false;
    const EditSession* followed_ = nullptr;
    bool noteHeldByKey_ = false;
    bool noteHeldForVoice_ = false;  // playVoice holds the test note
    QTimer* keyReleased_;  // a release of the note's key, counted unless a press follows soon
    std::vector<Underway> underway_;
    // What the user's last send sent, so that Live does not send it a second time.
    QByteArray lastUserDump_;
    QByteArray lastLiveDump_;  // the newest voice Live was given
};

}  // namespace velmora
