/*
 * Drives MIDI input and output ports for a Qt object. The shared MidiPort logic lists devices,
 * chooses one by number or name, opens and closes it, asks once a second on a worker thread
 * whether it is still there, and reports failures through a queued MidiError signal. Each open or
 * close bumps an opening number; results posted back from the worker or the MIDI system carry the
 * number they started with and are dropped once it changes. MidiInput splits incoming bytes into
 * messages, filters them and queues them while started. MidiOutput hands queued batches to the
 * worker, times them, and closes the port when the system stops answering.
 */
#include "midi_ports.h"

#include <algorithm>

#include "midi_messages.h"

namespace velmora::midi {
namespace {

// How often an open port asks whether its device is still there.
constexpr auto kDeviceCheckInterval = std::chrono::milliseconds(1000);
// How long opening waits for the worker to finish releasing the previous connection.
constexpr auto kLongestWaitForClosing = std::chrono::milliseconds(1000);
// How long closing an output waits for sends already handed to the worker.
constexpr auto kLongestWaitForSendsToLeave = std::chrono::milliseconds(500);

QString quoted(const std::string& name)
{
    return QStringLiteral("\"%1\"").arg(QString::fromStdString(name));
}

QString failureText(const std::exception& failure)
{
    return QString::fromStdString(failure.what());
}

}  // namespace

// ---------------------------------------------------------------- MidiPort

MidiPort::MidiPort(std::shared_ptr<MidiBackend> backend, const QString& objectName, QObject* parent)
    : QObject(parent), backend_(std::move(backend)), post_(std::make_shared<EventPost>(this))
{
    setObjectName(objectName);
    deviceCheck_.setInterval(kDeviceCheckInterval);
    connect(&deviceCheck_, &QTimer::timeout, this, &MidiPort::checkDevice);
}

MidiPort::~MidiPort()
{
    // Callbacks posted back through post_ capture this; the post is told to let go while the port
    // is still whole.
    post_->letGo();
}

// Any failure to list becomes a kNoMidiSystem report and an empty name, which opening later treats
// as no such device.
std::string MidiPort::listedName(int id)
{
    try {
        return nameOfDevice(id);
    } catch (const std::exception& failure) {
        report(kNoMidiSystem, failureText(failure));
        return {};
    }
}

// Refreshes the list, then opens the first device from firstId on that bears the name. When none
// does, the port keeps the name under a number past the list: with ["A", "B"] and "C" the id
// becomes 2, opening reports that "C" is no longer there, and a later open finds it by name once
// the system lists it.
void MidiPort::openNamed(const QString& name, int firstId)
{
    const std::string wanted = name.toStdString();
    const int count = deviceCount();
    for (int id = firstId; id < count; ++id)
        if (listedName(id) == wanted) {
            open(id);
            return;
        }
    deviceId_ = count;  // a number no device has now
    chosenName_ = wanted;
    openChosenDevice();
}

void MidiPort::choose(int id)
{
    deviceId_ = id;
    // The name is fixed now, so a later reopen looks for this device by name even if the numbering
    // shifts.
    chosenName_ = listedName(id);
}

QString MidiPort::deviceName(int id)
{
    return QString::fromStdString(listedName(id));
}

int MidiPort::deviceCount()
{
    try {
        // Each count refreshes the cached listing that device numbers refer to.
        listed_ = listDevices();
    } catch (const std::exception& failure) {
        listed_.clear();
        report(kNoMidiSystem, failureText(failure));
    }
    return static_cast<int>(listed_.size());
}

std::string MidiPort::nameOfDevice(int id)
{
    // Lists only when nothing is cached, so numbers keep the meaning the last count gave them; a
    // number out of range gives an empty name.
    if (listed_.empty())
        deviceCount();
    if (id < 0 || id >= static_cast<int>(listed_.size()))
        return {};
    return listed_[static_cast<std::size_t>(id)];
}

void MidiPort::report(int code, const QString& text)
{
    // Queued, so the signal is emitted from the event loop after the current call has returned,
    // never from inside it.
    QMetaObject::invokeMethod(this, [this, code, text] { emit MidiError(code, text); }, Qt::QueuedConnection);
}

// That no MIDI system runs is said once, not at every try, until the system is reached.
void MidiPort::report(const MidiFailure& failure)
{
    // Two failed opens that throw kNoMidiSystem emit 1, then 8; a successful open clears the flag,
    // so the next 1 is seen again.
    int code = failure.code;
    if (code == kNoMidiSystem) {
        if (missingSystemReported_)
            code = kHarmless;
        missingSystemReported_ = true;
    }
    report(code, failureText(failure));
}

// Opening, closing and stopping mean the same on both ports.
bool MidiPort::commonAction(int action)
{
    switch (action) {
    case kOpenDevice: openChosenDevice(); return true;
    case kCloseDevice: close(); return true;
    case kStop: stop(); return true;
    default: return false;
    }
}

void MidiPort::reportUnknownAction(int action)
{
    reportHarmless(QStringLiteral("A MIDI %1 knows no action %2.").arg(kindOfPort()).arg(action));
}

void MidiPort::open(int id)
{
    choose(id);
    openChosenDevice();
}

void MidiPort::openChosenDevice()
{
    lostItsDevice_ = false;
    // Closing first bumps opening_, so results still pending for the old connection are dropped.
    if (state_ != kClosed)
        closeDevice();
    // Lets the worker finish releasing the old connection, for at most a second, before the new
    // one is made.
    worker_->waitIdle(kLongestWaitForClosing);
    try {
        // On any failure the port stays closed and the check timer stays stopped.
        connectChosenDevice();
    } catch (const MidiFailure& failure) {
        report(failure);
        return;
    } catch (const std::exception& failure) {
        report(kOpenRefused, QStringLiteral("The MIDI %1 %2 could not be opened: %3")
                                 .arg(kindOfPort(), quoted(chosenName_), failureText(failure)));
        return;
    }
    // Bumped only after success; MidiInput's sink is already tagged with this new number.
    ++opening_;
    state_ = kOpen;
    // The system was reached, so a later absence is reported as new.
    missingSystemReported_ = false;
    deviceCheck_.start();
}

void MidiPort::close()
{
    lostItsDevice_ = false;
    closeDevice();
    clearQueue();
}

void MidiPort::stop()
{
    if (state_ == kStarted)
        state_ = kOpen;
    else
        reportHarmless(QStringLiteral("The MIDI %1 is not started; there is nothing to stop.").arg(kindOfPort()));
}

void MidiPort::closeDevice()
{
    if (state_ == kClosed) {
        reportHarmless(QStringLiteral("The MIDI %1 is not open; there is nothing to close.").arg(kindOfPort()));
        return;
    }
    // Stops the check first so no new question is posted for a connection being dropped; the bump
    // makes every result still in flight for it stale.
    deviceCheck_.stop();
    dropConnection();
    ++opening_;
    state_ = kClosed;
}

void MidiPort::lose(int opening, const MidiFailure& failure)
{
    // A check posted before a reopen carries the old number and is ignored here.
    if (opening != opening_ || state_ == kClosed)
        return;
    // Set only for a device gone or a missing system; other failures close the port with it false.
    lostItsDevice_ = failure.code == kDeviceGone || failure.code == kNoMidiSystem;
    closeDevice();
    report(failure);
}

void MidiPort::requireChosenDevice(const std::vector<std::string>& there) const
{
    // An empty name is one no listing gave, such as a number past the list.
    if (chosenName_.empty())
        throw MidiFailure(kNoSuchDevice, QStringLiteral("There is no MIDI %1 device number %2.")
                                             .arg(kindOfPort())
                                             .arg(deviceId_)
                                             .toStdString());
    if (std::find(there.begin(), there.end(), chosenName_) == there.end())
        throw MidiFailure(kDeviceGone, QStringLiteral("The MIDI %1 device %2 is no longer there. Connect it or "
                                                      "start its program, then choose it again in SETUP.")
                                           .arg(kindOfPort(), quoted(chosenName_))
                                           .toStdString());
}

// Asks the port's thread whether the device is still there; one question at a time.
void MidiPort::checkDevice()
{
    // Keeps one check in flight, so a worker stuck in a send does not collect a backlog of checks.
    if (checkPending_ || state_ == kClosed)
        return;
    checkPending_ = true;
    // The check is built here on the port's thread and run on the worker, where lostDevice may
    // block; the answer comes back through post_ with the opening it was asked for.
    worker_->post([check = deviceCheck(), post = post_, opening = opening_, this] {
        std::optional<MidiFailure> lost = check();
        post->post([this, opening, lost = std::move(lost)] {
            checkPending_ = false;
            if (lost)
                lose(opening, *lost);
        });
    });
}

// ---------------------------------------------------------------- MidiInput

MidiInput::MidiInput(std::shared_ptr<MidiBackend> backend, const QString& objectName, QObject* parent)
    : MidiPort(std::move(backend), objectName, parent)
{
    // Precise and single-shot: watchOpenSysex rearms it from each new deadline.
    sysexWatch_.setSingleShot(true);
    sysexWatch_.setTimerType(Qt::PreciseTimer);
    connect(&sysexWatch_, &QTimer::timeout, this, &MidiInput::endSilentSysex);
}

MidiInput::~MidiInput()
{
    post_->letGo();
    // Called here because inside ~MidiPort the call would no longer reach this override.
    dropConnection();
}

std::vector<std::string> MidiInput::listDevices()
{
    return backend_->inputNames();
}

void MidiInput::Action(int action)
{
    if (commonAction(action))
        return;
    switch (action) {
    case kStart: start(); return;
    // The returned message is discarded, so this action drops the oldest queued message.
    case kNextMessage: takeMessage(); return;
    default: reportUnknownAction(action); return;
    }
}

void MidiInput::start()
{
    if (state_ == kClosed)
        report(kPortNotOpen, QStringLiteral("The MIDI input is not open, so nothing can be received. "
                                            "Choose an input device in SETUP."));
    else
        state_ = kStarted;
}

void MidiInput::setFilter(int statusByte, bool holdBack)
{
    // Out-of-range status bytes are ignored, and filter reports them as not held back.
    if (statusByte >= 0 && statusByte < static_cast<int>(filters_.size()))
        filters_[static_cast<std::size_t>(statusByte)] = holdBack;
}

bool MidiInput::filter(int statusByte) const
{
    return statusByte >= 0 && statusByte < static_cast<int>(filters_.size()) &&
           filters_[static_cast<std::size_t>(statusByte)];
}

QByteArray MidiInput::takeMessage()
{
    // An empty array when nothing is queued; otherwise the oldest message first.
    if (queue_.empty())
        return {};
    QByteArray message = std::move(queue_.front());
    queue_.pop_front();
    return message;
}

InputLosses MidiInput::losses() const
{
    return connection_ ? connection_->losses() : InputLosses{};
}

void MidiInput::setSysexPatience(std::chrono::milliseconds patience)
{
    splitter_.setPatience(patience);
}

void MidiInput::connectChosenDevice()
{
    // With nothing chosen and nothing listed, the failure is kHarmless, carrying the backend's
    // missing-system text when it has one.
    if (chosenName().empty() && backend_->inputNames().empty()) {
        // Nothing to receive from is no failure of its own; receiving says so when asked for.
        const std::optional<std::string> missing = backend_->missingSystem();
        throw MidiFailure(kHarmless, missing ? *missing : "There is no MIDI input device to open.");
    }
    requireChosenDevice(backend_->inputNames());
    // Discards any half-received bytes from the previous device.
    splitter_.reset();
    // openChosenDevice bumps opening_ only after this returns, so chunks from the new device are
    // tagged with the number the port is about to have.
    const int opening = this->opening() + 1;
    // The sink runs on a MIDI system thread: it stamps the arrival time there and posts the chunk
    // to the port's thread.
    connection_ = backend_->openInput(chosenName(), [post = post_, opening, this](Bytes chunk) {
        post->post([this, opening, chunk = std::move(chunk), arrival = ReceiveSplitter::Clock::now()] {
            receive(opening, chunk, arrival);
        });
    });
}

void MidiInput::dropConnection()
{
    sysexWatch_.stop();
    if (connection_)
        worker_->post([connection = std::move(connection_)]() mutable { connection.reset(); });
}

std::function<std::optional<MidiFailure>()> MidiInput::deviceCheck()
{
    return [connection = connection_] { return connection->lostDevice(); };
}

// Bytes are split while the port is open, so that a message begun before a
// start is whole after it; only a started port keeps what they complete.
void MidiInput::receive(int opening, const Bytes& chunk, ReceiveSplitter::Clock::time_point arrival)
{
    // Chunks from an earlier opening are dropped.
    if (opening != this->opening())
        return;
    store(splitter_.feed(chunk, arrival));
    watchOpenSysex();
}

void MidiInput::store(const ReceiveSplitter::Split& split)
{
    // MessageHeard goes out for every unfiltered complete message, whether or not the port is
    // started.
    for (const Bytes& message : split.messages)
        if (!filter(message.front()))
            emit MessageHeard(QByteArray(reinterpret_cast<const char*>(message.data()),
                                         static_cast<qsizetype>(message.size())));
    // Only a started port reports cut-short sysex and queues messages.
    if (state_ != kStarted)
        return;
    // Cut-short reports are sysex fragments, so the F0 filter silences them.
    if (!filter(kSysexStart))
        for (const std::size_t bytes : split.cutShort)
            emit MessageCutShort(static_cast<int>(bytes));
    for (const Bytes& message : split.messages) {
        if (filter(message.front()))
            continue;
        queue_.emplace_back(reinterpret_cast<const char*>(message.data()), static_cast<qsizetype>(message.size()));
        emit MessageReceived();
    }
}

// An open system exclusive message is looked at again once its patience has run out.
void MidiInput::watchOpenSysex()
{
    const std::optional<ReceiveSplitter::Clock::time_point> deadline = splitter_.deadline();
    if (!deadline) {
        sysexWatch_.stop();
        return;
    }
    // Rounded up, with one millisecond added, so the timer fires after the deadline rather than
    // just before it: 2.3 ms left gives 4 ms, and a deadline already past gives 1 ms.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - ReceiveSplitter::Clock::now());
    sysexWatch_.start(std::max(left, std::chrono::milliseconds(0)) + std::chrono::milliseconds(1));
}

void MidiInput::endSilentSysex()
{
    // Hands back what the passed deadline completes or cuts short; the watch is then set for any
    // sysex still open.
    store(splitter_.expire(ReceiveSplitter::Clock::now()));
    watchOpenSysex();
}

// ---------------------------------------------------------------- MidiOutput

MidiOutput::MidiOutput(std::shared_ptr<MidiBackend> backend, const QString& objectName, QObject* parent)
    : MidiPort(std::move(backend), objectName, parent)
{
    // Starts on output -1, the backend's default output.
    choose(-1);
    sendWatch_.setSingleShot(true);
    connect(&sendWatch_, &QTimer::timeout, this, &MidiOutput::giveUpOnSend);
}

MidiOutput::~MidiOutput()
{
    post_->letGo();
    dropConnection();
}

std::vector<std::string> MidiOutput::listDevices()
{
    return backend_->outputNames();
}

std::string MidiOutput::nameOfDevice(int id)
{
    // -1 is not a listed number; its name comes from the backend.
    return id == -1 ? backend_->defaultOutputName() : MidiPort::nameOfDevice(id);
}

void MidiOutput::Action(int action)
{
    if (commonAction(action))
        return;
    switch (action) {
    case kStart: sendQueued(); return;
    case kNextMessage: queue(messageData_); return;
    default: reportUnknownAction(action); return;
    }
}

void MidiOutput::send(const QByteArray& bytes)
{
    queue(bytes);
    sendQueued();
}

std::chrono::microseconds MidiOutput::deliveryQuantum() const
{
    return connection_ ? connection_->deliveryQuantum() : std::chrono::microseconds{};
}

std::uint64_t MidiOutput::missedCycles() const
{
    return connection_ ? connection_->missedCycles() : 0;
}

void MidiOutput::connectChosenDevice()
{
    // The default output needs no listing check; the backend decides whether it opens.
    if (deviceId() == -1) {
        connection_ = backend_->openDefaultOutput();
        return;
    }
    requireChosenDevice(backend_->outputNames());
    connection_ = backend_->openOutput(chosenName());
}

void MidiOutput::dropConnection()
{
    sendWatch_.stop();
    // Results of sends begun before this carry an older opening and are dropped, so they never
    // decrement this fresh count.
    sendsUnderway_ = 0;
    if (!connection_)
        return;
    // Sends handed to the port's thread go before the connection does, and
    // closing waits a moment for both: a note off queued just before E X I T
    // reaches the device.
    worker_->post([connection = std::move(connection_)]() mutable { connection.reset(); });
    worker_->waitIdle(kLongestWaitForSendsToLeave);
}

std::function<std::optional<MidiFailure>()> MidiOutput::deviceCheck()
{
    return [connection = connection_] { return connection->lostDevice(); };
}

namespace {

// Sends each prepared message as the complete MIDI messages it holds, one
// call each, in order. A message with a part too long for the system is
// refused whole; the others still go.
void sendMessages(OutputConnection& connection, const std::vector<QByteArray>& messages,
                  const std::function<void(const MidiFailure&)>& refused)
{
    // A lost device throws before anything is sent; sendQueued's catch turns that into sendFailed,
    // which closes the port for a device gone or a missing system.
    if (std::optional<MidiFailure> lost = connection.lostDevice())
        throw *lost;
    for (const QByteArray& message : messages) {
        const std::span bytes(reinterpret_cast<const std::uint8_t*>(message.constData()),
                              static_cast<std::size_t>(message.size()));
        // The bytes 90 40 7F F0 01 02 F7 give a three-byte note on and a four-byte sysex; with a
        // longest message of 3 the sysex is too long, and neither part is sent.
        const auto parts = splitMessages(bytes);
        const auto tooLong = std::find_if(parts.begin(), parts.end(), [&](const auto& part) {
            return part.size() > connection.longestMessage();
        });
        if (tooLong != parts.end()) {
            refused(MidiFailure(kMessageTooLong, QStringLiteral("A message of %1 bytes was not sent: the MIDI "
                                                                "output carries at most %2 bytes in one message.")
                                                     .arg(tooLong->size())
                                                     .arg(connection.longestMessage())
                                                     .toStdString()));
            continue;
        }
        // A throw here stops the rest of the batch, later messages included.
        for (const auto& part : parts)
            connection.send(part);
    }
}

}  // namespace

void MidiOutput::sendQueued()
{
    if (state_ == kClosed) {
        // Sending on a closed port drops the whole queue.
        queue_.clear();
        report(kPortNotOpen,
               QStringLiteral("The MIDI output is not open, so nothing was sent. Choose an output device in SETUP."));
        return;
    }
    state_ = kStarted;
    // Each batch counts as underway until its result is posted back; restarting the watch gives
    // the full patience from now.
    ++sendsUnderway_;
    sendWatch_.start(sendPatience_);
    // The queue is swapped out empty, so messages queued while this batch is on the worker go with
    // the next one.
    worker_->post([connection = connection_, messages = std::exchange(queue_, {}), post = post_,
                   opening = opening(), this] {
        const auto refused = [&](const MidiFailure& failure) {
            // Too-long messages are reported from the port's thread, while the rest of the batch
            // carries on.
            post->post([this, failure] { report(failure); });
        };
        try {
            sendMessages(*connection, messages, refused);
            // Asked after the sends, so it describes this batch's last byte.
            const std::optional<std::chrono::steady_clock::time_point> leaves = connection->leavesAt();
            post->post([this, opening, leaves] { sent(opening, leaves); });
        } catch (const MidiFailure& failure) {
            post->post([this, opening, failure] { sendFailed(opening, failure); });
        } catch (const std::exception& failure) {
            // Any other exception becomes kSendFailed, so it reports without closing the port.
            const MidiFailure failed(kSendFailed, std::string("Sending to the MIDI output failed: ") + failure.what());
            post->post([this, opening, failed] { sendFailed(opening, failed); });
        }
    });
}

void MidiOutput::sent(int opening, std::optional<std::chrono::steady_clock::time_point> leaves)
{
    if (opening != this->opening())
        return;
    lastLeavesAt_ = leaves;
    // With more underway, the watch restarts, so each batch gets its full patience from when the
    // one before it finished.
    if (--sendsUnderway_ == 0)
        sendWatch_.stop();
    else
        sendWatch_.start(sendPatience_);
    // Emitted once per finished batch.
    emit OutputDone();
}

void MidiOutput::sendFailed(int opening, const MidiFailure& failure)
{
    if (opening != this->opening())
        return;
    // A device gone or a missing system closes the port through lose; other failures leave it
    // open.
    if (failure.code == kDeviceGone || failure.code == kNoMidiSystem) {
        lose(opening, failure);
        return;
    }
    if (--sendsUnderway_ == 0) {
        sendWatch_.stop();
        // Once nothing is underway, a started port falls back to open.
        if (state_ == kStarted)
            state_ = kOpen;
    }
    report(failure);
}

// A send that does not come back means the MIDI system has stopped answering.
// The port leaves that thread to itself, closes and says so; choosing the
// device again in SETUP opens it afresh.
void MidiOutput::giveUpOnSend()
{
    worker_->abandon();
    // Released here rather than posted, so closeDevice finds no connection and neither posts to
    // the abandoned worker nor waits on it; its bump makes the stuck send's result stale should it
    // ever return.
    connection_.reset();
    closeDevice();
    // The patience is shown in seconds, so a count of 2500 reads as 2.5.
    report(kSendTimedOut,
           QStringLiteral("Sending to the MIDI output %1 did not finish within %2 seconds: the MIDI system has "
                          "stopped answering (has the JACK server stopped?). The output is closed; choose it "
                          "again in SETUP once the MIDI system runs.")
               .arg(quoted(chosenName()))
               .arg(static_cast<double>(sendPatience_.count()) / 1000.0));
}

}  // namespace velmora::midi
