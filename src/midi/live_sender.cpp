#include "live_sender.h"

#include <algorithm>
#include <utility>

#include "midi_error.h"
#include "midi_ports.h"

namespace velmora::midi {

SteadyPaceClock::SteadyPaceClock()
{
    timer_.setSingleShot(true);
    timer_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
        const std::function<void()> alarm = alarm_;  // the alarm may set the next one
        alarm();
    });
}

void SteadyPaceClock::setAlarm(TimePoint when, std::function<void()> alarm)
{
    alarm_ = std::move(alarm);
    // Whole milliseconds, rounded up: an alarm that came early would only be set again.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(when - now());
    timer_.start(std::max(left, std::chrono::milliseconds(0)));
}

LiveSender::LiveSender(MidiOutput& output, QObject* parent)
    : LiveSender(output, std::make_unique<SteadyPaceClock>(), parent)
{
}

LiveSender::LiveSender(MidiOutput& output, std::unique_ptr<PaceClock> clock, QObject* parent)
    : QObject(parent), output_(output), clock_(std::move(clock)), lineFreeAt_(clock_->now())
{
    connect(&output_, &MidiOutput::OutputDone, this, &LiveSender::answered);
    connect(&output_, &MidiPort::MidiError, this, [this](int code, const QString&) { outputFailed(code); });
}

LiveSender::~LiveSender() = default;

std::chrono::microseconds LiveSender::wireTime(qsizetype bytes)
{
    return kWireTimePerByte * bytes;
}

void LiveSender::submit(const QByteArray& dump, const QByteArray& programChange)
{
    if (droppedWhileClosed())
        return;
    next_ = Dump{dump, programChange};
    sendWhenFree();
}

std::uint64_t LiveSender::sendAside(const QByteArray& message)
{
    return outputOpen() ? hand({message}) : 0;
}

void LiveSender::reset()
{
    next_.reset();
    onItsWay_ = false;
    answers_ = sends_;  // an output changed or closed answers nothing it was given before
    lateAnswers_ = 0;
    clock_->clearAlarm();
}

// The output is still open: what it was given may yet be answered, late, and
// those answers must not be taken for the answers to the sends after them.
void LiveSender::giveUp()
{
    const std::uint64_t owed = sends_ - answers_;
    reset();
    lateAnswers_ = owed;
}

bool LiveSender::outputOpen() const
{
    return output_.state() != kClosed;
}

// A closed output takes nothing, and a dump on its way there is never answered.
bool LiveSender::droppedWhileClosed()
{
    if (outputOpen())
        return false;
    reset();
    emit OutputClosed();
    return true;
}

std::uint64_t LiveSender::hand(std::initializer_list<QByteArray> messages)
{
    for (const QByteArray& message : messages)
        output_.queue(message);
    output_.sendQueued();
    return ++sends_;
}

bool LiveSender::lineFree() const
{
    return clock_->now() >= lineFreeAt_;
}

void LiveSender::sendWhenFree()
{
    if (!next_ || onItsWay_)
        return;
    if (!lineFree()) {
        clock_->setAlarm(lineFreeAt_, [this] { sendWhenFree(); });
        return;
    }
    sendNext();
}

// The dump and its program change go as two messages: over JACK, one message
// holding a sysex and bytes after it reaches the other side corrupted.
void LiveSender::sendNext()
{
    if (droppedWhileClosed())
        return;
    const Dump dump = *std::exchange(next_, std::nullopt);
    const PaceClock::TimePoint start = clock_->now();
    dumpSend_ = hand({dump.dump, dump.programChange});
    onItsWay_ = true;
    // An output that sends once a period may hold this dump up to a period
    // while sending the next at once: the next waits that much longer.
    lineFreeAt_ = start + wireTime(dump.dump.size() + dump.programChange.size()) + minimumGap_ +
                  output_.deliveryQuantum();
    // An output that neither answers nor fails: the sender stops waiting for it.
    clock_->setAlarm(start + patience_, [this] { giveUp(); });
}

// OutputDone answers the sends in the order they were handed over. One that
// belongs to a send of someone else's is counted as ours; the clamp keeps it
// from answering a send not made yet.
void LiveSender::answered()
{
    if (lateAnswers_ > 0) {
        --lateAnswers_;  // a send given up on, answered at last
        return;
    }
    answers_ = std::min(answers_ + 1, sends_);
    emit Answered(answers_);
    if (!onItsWay_ || answers_ < dumpSend_)
        return;
    onItsWay_ = false;
    clock_->clearAlarm();
    emit DumpSent();
    sendWhenFree();
}

// A send the output failed, or an output that closed (given up on a stuck
// send, or its device gone), answers nothing more: what waits is dropped.
void LiveSender::outputFailed(int code)
{
    if (code == kSendFailed || code == kSendTimedOut || !outputOpen())
        reset();
}

}  // namespace velmora::midi
