/*
 * Writes every message the input hears into a file as it arrives, and keeps a count of what the
 * MIDI system dropped meanwhile. `start` opens the file, takes the input's loss counts as a
 * baseline, starts the loss timer and connects the input's MessageHeard signal to `heard`. Each
 * message is written and flushed, then the losses are checked again. `stop` undoes `start` in
 * reverse order and reports what was written; a write failure or the input's destruction leads to
 * `stop` as well.
 */
#include "recorder.h"

#include "midi/midi_ports.h"

namespace velmora {

namespace {

// Polling interval for the loss counts, so a loss is reported within half a second even when no
// message arrives to prompt a check.
constexpr int kLossWatchMs = 500;

// How much a count grew; a count that went down belongs to a device opened
// anew, which counts from nothing.
std::uint64_t grownBy(std::uint64_t now, std::uint64_t before)
{
    // For example, 9 after 7 grew by 2; 3 after 7 means the device was reopened, so all 3 are new.
    return now >= before ? now - before : now;
}

}  // namespace

Recorder::Recorder(midi::MidiInput& input, QObject* parent) : QObject(parent), input_(&input)
{
    lossWatch_.setInterval(kLossWatchMs);
    connect(&lossWatch_, &QTimer::timeout, this, &Recorder::noteLosses);
    // When the input is destroyed, the recording ends; `input_` then reads null, so later calls to
    // `start` refuse.
    connect(&input, &QObject::destroyed, this, &Recorder::stop);
}

QString Recorder::lossesText(const midi::InputLosses& losses)
{
    QString text;
    if (losses.messages > 0)
        text += losses.messages == 1 ? QStringLiteral("; 1 message lost on the way")
                                     : QStringLiteral("; %1 messages lost on the way").arg(losses.messages);
    if (losses.missedCycles > 0)
        text += QStringLiteral("; the MIDI system fell behind %1 time(s), and messages sent then may be lost")
                    .arg(losses.missedCycles);
    return text;
}

void Recorder::noteLosses()
{
    if (!input_)
        return;
    const midi::InputLosses now = input_->losses();
    // Only the growth since the last reading is added, and `seen_` moves on every time, so each
    // loss is counted once.
    const midi::InputLosses grown{grownBy(now.messages, seen_.messages), grownBy(now.missedCycles, seen_.missedCycles)};
    seen_ = now;
    if (grown == midi::InputLosses{})
        return;
    losses_.messages += grown.messages;
    losses_.missedCycles += grown.missedCycles;
    emit lossesGrew(losses_);
}

Recorder::~Recorder()
{
    stop();
}

QString Recorder::leftOut()
{
    return QStringLiteral("Active sensing and clock messages are not recorded.");
}

std::optional<QString> Recorder::start(const QString& path)
{
    // A recording already under way is closed, and announced as stopped, before the new file is
    // opened.
    stop();
    if (!input_)
        return QStringLiteral("Cannot record: the MIDI input is gone");
    auto file = std::make_unique<QFile>(path);
    if (!file->open(QIODevice::WriteOnly | QIODevice::Truncate))
        return QStringLiteral("Cannot write %1: %2").arg(path, file->errorString());
    file_ = std::move(file);
    messages_ = 0;
    bytes_ = 0;
    // Losses from before this recording are taken as the baseline and never counted.
    seen_ = input_->losses();
    losses_ = {};
    lossWatch_.start();
    // The connection is kept so that `stop` cuts only this one.
    listening_ = connect(input_.data(), &midi::MidiInput::MessageHeard, this, &Recorder::heard);
    return std::nullopt;
}

void Recorder::heard(const QByteArray& message)
{
    if (!file_)
        return;
    // Flushing after each message keeps everything heard so far in the file if the run ends badly;
    // a short write counts as failure.
    if (file_->write(message) != message.size() || !file_->flush()) {
        // The reason is read before `stop` destroys the file; listeners get `stopped` first and
        // then `failed`.
        const QString why = QStringLiteral("Recording stopped: %1").arg(file_->errorString());
        stop();
        emit failed(why);
        return;
    }
    ++messages_;
    bytes_ += message.size();
    noteLosses();
    emit progress(messages_, bytes_);
}

void Recorder::stop()
{
    // Already stopped, or never started: no second `stopped` signal, even though the destructor,
    // `destroyed` and a failed write all lead here.
    if (!file_)
        return;
    disconnect(listening_);
    // A last reading is taken before the timer stops, so losses up to the very end are counted.
    noteLosses();
    lossWatch_.stop();
    const QString path = file_->fileName();
    file_->close();
    file_.reset();
    emit stopped(messages_, bytes_, path);
}

}  // namespace velmora
