#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>

#include <QByteArray>
#include <QObject>
#include <QTimer>

namespace velmora::midi {

class MidiOutput;

// The time the live sender paces by, and its one alarm. A seam: tests stand in
// a clock they move by hand.
class PaceClock {
public:
    using TimePoint = std::chrono::steady_clock::time_point;

    virtual ~PaceClock() = default;
    virtual TimePoint now() const = 0;
    // Calls `alarm` once `when` has come, replacing the alarm set before.
    virtual void setAlarm(TimePoint when, std::function<void()> alarm) = 0;
    virtual void clearAlarm() = 0;
};

// The steady clock, with a precise Qt timer as its alarm.
class SteadyPaceClock : public PaceClock {
public:
    SteadyPaceClock();
    TimePoint now() const override { return std::chrono::steady_clock::now(); }
    void setAlarm(TimePoint when, std::function<void()> alarm) override;
    void clearAlarm() override { timer_.stop(); }

private:
    QTimer timer_;
    std::function<void()> alarm_;
};

// Sends the voice on the panel to the output while the user edits it, never
// faster than a MIDI cable carries it. One dump (and its program change) is on
// its way at a time: until the output has handed it over, and at least as long
// as its bytes take on a 31,250-baud cable, plus a gap the user may set.
// Changes meanwhile are merged: at most one dump waits, always the latest, and
// the last one always goes out. Nothing here blocks the caller.
class LiveSender : public QObject {
    Q_OBJECT

public:
    // A byte on the cable: start bit, eight bits, stop bit at 31,250 baud.
    static constexpr std::chrono::microseconds kWireTimePerByte{320};
    // How long the sender waits for an output that neither hands a dump over
    // nor reports an error before it gives the dump up; longer than the port's
    // own patience, so the port's error comes first.
    static constexpr std::chrono::milliseconds kDefaultPatience{4000};

    explicit LiveSender(MidiOutput& output, QObject* parent = nullptr);
    LiveSender(MidiOutput& output, std::unique_ptr<PaceClock> clock, QObject* parent = nullptr);
    ~LiveSender() override;

    // The panel changed: `dump` and then `programChange` go out as two
    // messages, now if the line is free, else once it is, unless a later
    // submission replaces them first. Nothing goes while the output is closed.
    void submit(const QByteArray& dump, const QByteArray& programChange);

    // Sends a message (a note, say) at once, beside the dumps, so that the
    // output's answers are counted right, and tells which send it is (see
    // Answered). Dropped while the output is closed, and then 0.
    std::uint64_t sendAside(const QByteArray& message);

    // Forgets the dump on its way and the one waiting; called when the output
    // is closed or changed, so that the next submission goes once the line is free.
    void reset();

    // The pause after a dump's wire time before the next dump; 0 by default.
    void setMinimumGap(std::chrono::milliseconds gap) { minimumGap_ = gap; }
    std::chrono::milliseconds minimumGap() const { return minimumGap_; }
    void setPatience(std::chrono::milliseconds patience) { patience_ = patience; }

    bool onItsWay() const { return onItsWay_; }
    // 0 or 1: whether a dump waits for the line.
    int waiting() const { return next_ ? 1 : 0; }

    // How long `bytes` bytes take on a MIDI cable.
    static std::chrono::microseconds wireTime(qsizetype bytes);

signals:
    // A live dump and its program change went out: a held test note is struck again here.
    void DumpSent();
    // A submission found the output closed and was dropped.
    void OutputClosed();
    // The output has handed over every send up to and including this one.
    void Answered(quint64 send);

private:
    struct Dump {
        QByteArray dump;
        QByteArray programChange;
    };

    bool outputOpen() const;
    bool droppedWhileClosed();
    // Hands `messages` to the output as one send and tells which send it is.
    std::uint64_t hand(std::initializer_list<QByteArray> messages);
    void sendWhenFree();
    void sendNext();
    void giveUp();
    void answered();
    void outputFailed(int code);
    bool lineFree() const;

    MidiOutput& output_;
    std::unique_ptr<PaceClock> clock_;
    std::optional<Dump> next_;
    bool onItsWay_ = false;
    // Sends handed to the output and the answers (OutputDone) heard back; the
    // dump on its way is answered once `answers_` reaches `dumpSend_`.
    std::uint64_t sends_ = 0;
    std::uint64_t answers_ = 0;
    std::uint64_t dumpSend_ = 0;
    // Answers still to come for sends given up on while the output stayed open.
    std::uint64_t lateAnswers_ = 0;
    PaceClock::TimePoint lineFreeAt_{};
    std::chrono::milliseconds minimumGap_{0};
    std::chrono::milliseconds patience_{kDefaultPatience};
};

}  // namespace velmora::midi
