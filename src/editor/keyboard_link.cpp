#include "keyboard_link.h"

#include "edit_session.h"

#include <algorithm>
#include <utility>

#include "core/dump_framing.h"
#include "core/pack.h"
#include "midi/byte_views.h"
#include "midi/live_sender.h"
#include "midi/midi_error.h"
#include "midi/midi_ports.h"
#include "midi/test_note.h"

namespace velmora {
KeyboardLink::KeyboardLink(midi::MidiOutput& output, QObject* parent)
    : KeyboardLink(output, std::make_unique<midi::SteadyPaceClock>(), parent)
{
}

KeyboardLink::KeyboardLink(midi::MidiOutput& output, std::unique_ptr<midi::PaceClock> clock, QObject* parent)
    : QObject(parent), output_(output), liveSender_(new midi::LiveSender(output, std::move(clock), this)),
      testNote_(std::make_unique<midi::TestNote>([this](const QByteArray& message) { liveSender_->sendAside(message); })),
      said_(state()), keyReleased_(new QTimer(this))
{
    keyReleased_->setSingleShot(true);
    keyReleased_->setInterval(kKeyRepeatGrace);
    connect(keyReleased_, &QTimer::timeout, this, [this] {
        noteHeldByKey_ = false;
        releaseNote();
    });
    // A held note is struck again after each live dump, so it sounds with the voice just sent.
    connect(liveSender_, &midi::LiveSender::DumpSent, this, [this] {
        testNote_->restrike();
        // Live sends the newest voice it was given; one between is passed over, never sent after it.
        if (!lastLiveDump_.isEmpty())
            emit voiceSent(lastLiveDump_, QStringLiteral("live"));
    });
    connect(liveSender_, &midi::LiveSender::Answered, this, &KeyboardLink::answered);
    // The sender gives up on a dump it cannot send; the link tells everyone why.
    connect(liveSender_, &midi::LiveSender::OutputClosed, this, [this] { outputFailed(midi::kSendFailed); });
    connect(&output_, &midi::MidiPort::MidiError, this, [this](int code, const QString&) { outputFailed(code); });
}

KeyboardLink::~KeyboardLink() = default;

LinkState KeyboardLink::state() const
{
    if (output_.state() == midi::kClosed)
        return lately_ == Lately::Gone ? LinkState::Gone : LinkState::Closed;
    return lately_ == Lately::Reopened ? LinkState::Reopened : LinkState::Open;
}

bool KeyboardLink::outputUsable() const
{
    return output_.state() != midi::kClosed;
}

void KeyboardLink::said(LinkState state)
{
    if (state == said_)
        return;
    said_ = state;
    emit stateChanged(state);
}

void KeyboardLink::send(const EntrySend& send)
{
    this->send(send, {});
}

void KeyboardLink::send(const EntrySend& send, SendDone done)
{
    const auto refuse = [this, &done](const QString& status) {
        emit sendFinished(status, false);
        if (done)
            done(status, false);
    };
    if (!outputUsable()) {
        // A device that went is said as gone even before the port's report of it arrives.
        const bool gone = state() == LinkState::Gone || output_.lostItsDevice();
        refuse(gone ? QStringLiteral(" Nothing sent: MIDI device gone") : QStringLiteral(" Nothing sent: output not open"));
        return;
    }
    const QByteArray bytes = asQBytes(send.bytes);
    const std::uint64_t number = liveSender_->sendAside(bytes);
    if (number == 0) {
        refuse(QStringLiteral(" Nothing sent: output not open"));
        return;
    }
    lastUserDump_ = bytes;
    underway_.push_back({number, send.note, std::move(done), bytes});
}

std::optional<std::chrono::steady_clock::time_point> KeyboardLink::lastLeavesAt() const
{
    return output_.lastLeavesAt();
}

std::chrono::microseconds KeyboardLink::deliveryQuantum() const
{
    return output_.deliveryQuantum();
}

std::uint64_t KeyboardLink::missedCycles() const
{
    return output_.missedCycles();
}

namespace {

// Every whole voice dump among a send's bytes (a file of five, a dump and its program change).
QList<QByteArray> voiceDumpsIn(const QByteArray& bytes)
{
    constexpr qsizetype kDumpBytes = 72;
    QList<QByteArray> dumps;
    for (qsizetype at = bytes.indexOf('\xF0'); at >= 0 && at + kDumpBytes <= bytes.size(); at = bytes.indexOf('\xF0', at + 1)) {
        const QByteArray candidate = bytes.mid(at, kDumpBytes);
        if (isFramedVoiceDump({reinterpret_cast<const std::uint8_t*>(candidate.constData()), static_cast<std::size_t>(kDumpBytes)}))
            dumps.push_back(candidate);
    }
    return dumps;
}

}  // namespace

// Answers come in the order the sends were handed over.
void KeyboardLink::answered(std::uint64_t send)
{
    while (!underway_.empty() && underway_.front().send <= send) {
        const Underway done = underway_.front();
        underway_.erase(underway_.begin());
        output_.stop();
        const QString status = QString::fromStdString(sentStatusText(done.note));
        emit sendFinished(status, true);
        for (const QByteArray& dump : voiceDumpsIn(done.bytes))
            emit voiceSent(dump, QStringLiteral("sent"));
        if (done.done)
            done.done(status, true);
    }
}

void KeyboardLink::failUnderway(const QString& status)
{
    if (underway_.empty())
        return;
    const std::vector<Underway> failed = std::exchange(underway_, {});
    emit sendFinished(status, false);
    for (const Underway& send : failed)
        if (send.done)
            send.done(status, false);
}

// A send that failed ends the user's sends under way; an output that closed
// on its own, its device lost, is gone until the device is back.
void KeyboardLink::outputFailed(int code)
{
    const bool closed = output_.state() == midi::kClosed;
    if (code == midi::kSendFailed || code == midi::kSendTimedOut || closed)
        failUnderway(closed ? QStringLiteral(" Send failed: MIDI device gone") : QStringLiteral(" Send failed"));
    if (closed && code == midi::kDeviceGone && lately_ != Lately::Gone) {
        liveSender_->reset();
        testNote_->silence();  // nothing reaches the device now; the note is forgotten
        noteHeldByKey_ = false;
        lastUserDump_.clear();
        lately_ = Lately::Gone;
        said(LinkState::Gone);
    }
}

void KeyboardLink::setLive(bool on)
{
    live_ = on;
}

void KeyboardLink::follow(const EditSession& session)
{
    followed_ = &session;
    connect(&session, &EditSession::voiceChanged, this, &KeyboardLink::sendFollowedVoice);
}

void KeyboardLink::sendFollowedVoice()
{
    if (followed_ && isBankChosen(followed_->panel()))
        voiceChanged(followed_->packedVoice());
}

void KeyboardLink::voiceChanged(const VoiceBuffer& packedVoice)
{
    if (!live_ || !outputUsable())
        return;
    submitLive(packedVoice);
}

// The panel as "Editor to Message" would pack it, then the program change
// "Send from Editor" sends.
void KeyboardLink::submitLive(const VoiceBuffer& packedVoice)
{
    const QByteArray dump = asQBytes(dumpBytes(packedVoice));
    const auto programChange = bankProgramChange(packedVoice[kBankSlot]);
    const QByteArray program = programChange ? asQBytes(*programChange) : QByteArray();
    // The same bytes the user's send just took to the keyboard.
    if (std::exchange(lastUserDump_, {}) == dump + program)
        return;
    lastLiveDump_ = dump;
    liveSender_->submit(dump, program);
}

void KeyboardLink::pressNote()
{
    testNote_->press();
}

void KeyboardLink::releaseNote()
{
    testNote_->release();
}

void KeyboardLink::pressNoteByKey()
{
    keyReleased_->stop();  // the key's own repeat: it is still held
    if (noteHeldByKey_)
        return;
    noteHeldByKey_ = true;
    pressNote();
}

void KeyboardLink::releaseNoteByKey()
{
    if (noteHeldByKey_)
        keyReleased_->start();
}

void KeyboardLink::playVoice(const VoiceBuffer& packedVoice)
{
    if (!live_ || !outputUsable())
        return;
    submitLive(packedVoice);
    pressNote();
    noteHeldForVoice_ = true;
}

void KeyboardLink::stopPlayingVoice()
{
    if (std::exchange(noteHeldForVoice_, false))
        releaseNote();
}

void KeyboardLink::silenceNote()
{
    keyReleased_->stop();
    noteHeldByKey_ = false;
    testNote_->silence();
}

void KeyboardLink::setOptions(const SetupOptions& options)
{
    liveSender_->setMinimumGap(std::chrono::milliseconds(options.liveGapMs));
    testNote_->setChannel(options.noteChannel);
    testNote_->setNote(options.note);
    testNote_->setVelocity(options.velocity);
}

void KeyboardLink::outputChanging()
{
    silenceNote();
}

// What was on its way to the old output is forgotten, and the next voice goes to the new one.
void KeyboardLink::outputChanged(bool byItself)
{
    liveSender_->reset();
    lastUserDump_.clear();
    const bool open = outputUsable();
    if (!open)
        failUnderway(QStringLiteral(" Nothing sent: output not open"));
    lately_ = open && byItself ? Lately::Reopened : Lately::Nothing;
    said(state());
}

}  // namespace velmora
