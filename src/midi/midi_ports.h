#pragma once

#include <bitset>
#include <chrono>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include <QByteArray>
#include <QObject>
#include <QTimer>

#include "midi_backend.h"
#include "port_worker.h"
#include "receive_splitter.h"

namespace velmora::midi {

// What a port's State reads.
enum PortState : int { kClosed = 0, kOpen = 1, kStarted = 2 };

// The requests a port's Action takes.
enum PortAction : int { kOpenDevice = 1, kCloseDevice = 2, kStart = 4, kStop = 5, kNextMessage = 6 };

// What the two ports share: the device they are set to, opening and closing
// it, watching it, and the MidiError event. Every event reaches the window on
// its own thread as a queued event, never nested inside the call that caused it.
class MidiPort : public QObject {
    Q_OBJECT

public:
    ~MidiPort() override;

    // Lists the devices anew and tells how many there are.
    int deviceCount();
    // The name of device `id` of the latest list; empty when there is none.
    QString deviceName(int id);
    // Opens device `id` of the latest list, closing what was open first. It is
    // remembered by the name it is listed under, since numbers shift as
    // devices come and go.
    void open(int id);
    // Opens again the device it was last opened on, found by its name.
    void reopen() { openChosenDevice(); }
    // Opens the device listed under `name` now (numbers from `firstId`: -1
    // for an output's virtual port), whatever number it had when a list
    // showed it; one gone since is refused by its name, and no other device
    // is opened in its place.
    void openNamed(const QString& name, int firstId);
    // Closes the device and empties the queue.
    void close();
    void stop();
    int state() const { return state_; }
    int deviceId() const { return deviceId_; }
    // The name of the device it is set to, as it was listed.
    QString chosenDeviceName() const { return QString::fromStdString(chosenName_); }

    // How long a send may take before the port gives up on it, and how often
    // an open port checks that its device is still there.
    void setSendPatience(std::chrono::milliseconds patience) { sendPatience_ = patience; }
    void setDeviceCheckInterval(std::chrono::milliseconds interval) { deviceCheck_.setInterval(interval); }

    // The int-coded interface the window was first written against, over the methods above.
    int State() const { return state(); }
    int DeviceID() const { return deviceId(); }
    // Chooses the device the next kOpenDevice opens.
    void DeviceID(int id) { choose(id); }
    // The chosen device's name.
    QString DeviceName() const { return chosenDeviceName(); }
    int DeviceCount() { return deviceCount(); }

    // The port closed itself because its device went (or the MIDI system
    // did), and nothing was opened or closed by choice since: said at once,
    // before the MidiError that reports it arrives.
    bool lostItsDevice() const { return lostItsDevice_; }

signals:
    void MidiError(int code, QString text);

protected:
    MidiPort(std::shared_ptr<MidiBackend> backend, const QString& objectName, QObject* parent);

    // The device names as the backend lists them now, and the name of a number.
    virtual std::vector<std::string> listDevices() = 0;
    virtual std::string nameOfDevice(int id);
    virtual QString kindOfPort() const = 0;  // "input" or "output", for the messages

    void report(int code, const QString& text);
    void report(const MidiFailure& failure);
    void reportHarmless(const QString& text) { report(kHarmless, text); }

    // Handles the actions both ports share; false for the others.
    bool commonAction(int action);
    void reportUnknownAction(int action);
    virtual void clearQueue() = 0;

    void choose(int id);
    // Opens the chosen device, closing what was open; failures are reported.
    void openChosenDevice();
    // Closes the device, leaving the queue as it is.
    void closeDevice();
    // The device went away: the port closes and says so.
    void lose(int opening, const MidiFailure& failure);

    // Makes the connection to the chosen device; throws MidiFailure.
    virtual void connectChosenDevice() = 0;
    // Hands the connection to the port's thread, which lets it go there.
    virtual void dropConnection() = 0;
    virtual std::function<std::optional<MidiFailure>()> deviceCheck() = 0;

    const std::string& chosenName() const { return chosenName_; }
    // The chosen device's name, checked against `there`, the devices there now.
    void requireChosenDevice(const std::vector<std::string>& there) const;
    // Which opening the port is in, so that late events of an earlier one are dropped.
    int opening() const { return opening_; }

    std::shared_ptr<MidiBackend> backend_;
    std::shared_ptr<EventPost> post_;
    std::unique_ptr<PortWorker> worker_ = std::make_unique<PortWorker>();
    int state_ = kClosed;
    std::chrono::milliseconds sendPatience_{3000};

private:
    // The name of device `id`; a MIDI system that cannot list is reported.
    std::string listedName(int id);
    void checkDevice();

    std::vector<std::string> listed_;
    std::string chosenName_;
    int deviceId_ = 0;
    int opening_ = 0;
    bool lostItsDevice_ = false;
    bool checkPending_ = false;
    bool missingSystemReported_ = false;
    QTimer deviceCheck_;
};

// The MIDI input: while started, it queues the MIDI messages received,
// whole, one per entry, unless a filter holds back their status byte. What a
// device delivers is split into messages here, whatever chunks it comes in.
class MidiInput : public MidiPort {
    Q_OBJECT

public:
    MidiInput(std::shared_ptr<MidiBackend> backend, const QString& objectName, QObject* parent = nullptr);
    ~MidiInput() override;

    void start();
    // Holds back (or lets through again) the messages of this status byte.
    void setFilter(int statusByte, bool holdBack);
    bool filter(int statusByte) const;
    int waiting() const { return static_cast<int>(queue_.size()); }
    // The oldest message, off the queue; empty when none waits.
    QByteArray takeMessage();

    // How long a system exclusive message may go without a byte before it
    // counts as cut short.
    void setSysexPatience(std::chrono::milliseconds patience);
    // What the MIDI system dropped on the way to the device open now (see InputConnection).
    InputLosses losses() const;

    // The int-coded interface, over the methods above.
    void Action(int action);
    void Filter(int statusByte, bool holdBack) { setFilter(statusByte, holdBack); }
    bool Filter(int statusByte) const { return filter(statusByte); }
    // The oldest message, left on the queue.
    QByteArray Message() const { return queue_.empty() ? QByteArray() : queue_.front(); }
    int MessageCount() const { return waiting(); }

signals:
    void MessageReceived();
    // A system exclusive message of `bytes` bytes was dropped unfinished.
    // Every message that passes the filters while the port is open, started
    // or not, as it arrives: for those who play along (the preview), not for the library.
    void MessageHeard(const QByteArray& message);
    void MessageCutShort(int bytes);

protected:
    std::vector<std::string> listDevices() override;
    QString kindOfPort() const override { return QStringLiteral("input"); }
    void clearQueue() override { queue_.clear(); }
    void connectChosenDevice() override;
    void dropConnection() override;
    std::function<std::optional<MidiFailure>()> deviceCheck() override;

private:
    void receive(int opening, const Bytes& chunk, ReceiveSplitter::Clock::time_point arrival);
    void store(const ReceiveSplitter::Split& split);
    void watchOpenSysex();
    void endSilentSysex();

    std::shared_ptr<InputConnection> connection_;
    std::bitset<256> filters_;
    std::deque<QByteArray> queue_;
    ReceiveSplitter splitter_;
    QTimer sysexWatch_;
};

// The MIDI output: prepared messages are queued, and the queue is sent from
// the port's own thread; OutputDone follows once it has gone out.
class MidiOutput : public MidiPort {
    Q_OBJECT

public:
    MidiOutput(std::shared_ptr<MidiBackend> backend, const QString& objectName, QObject* parent = nullptr);
    ~MidiOutput() override;

    // Queues one prepared message, its bytes sent as they are, and sends the queue.
    void send(const QByteArray& bytes);
    void queue(const QByteArray& bytes) { queue_.push_back(bytes); }
    // Sends what is queued; with nothing queued, OutputDone still follows.
    void sendQueued();
    // How much later than OutputDone says a message may still leave (see OutputConnection).
    std::chrono::microseconds deliveryQuantum() const;
    // Sends handed to the port's thread whose OutputDone has not come yet.
    int sendsUnderway() const { return sendsUnderway_; }
    // When the send OutputDone last answered has left the cable, where the
    // output knows it (see OutputConnection::leavesAt).
    std::optional<std::chrono::steady_clock::time_point> lastLeavesAt() const { return lastLeavesAt_; }
    // The open device's count of cycles the MIDI system ran late (see OutputConnection).
    std::uint64_t missedCycles() const;

    // The int-coded interface, over the methods above.
    void Action(int action);
    // The message kNextMessage queues.
    void MessageData(const QByteArray& data) { messageData_ = data; }

signals:
    void OutputDone();

protected:
    std::vector<std::string> listDevices() override;
    std::string nameOfDevice(int id) override;
    QString kindOfPort() const override { return QStringLiteral("output"); }
    void clearQueue() override { queue_.clear(); }
    void connectChosenDevice() override;
    void dropConnection() override;
    std::function<std::optional<MidiFailure>()> deviceCheck() override;

private:
    void sent(int opening, std::optional<std::chrono::steady_clock::time_point> leaves);
    void sendFailed(int opening, const MidiFailure& failure);
    void giveUpOnSend();

    std::shared_ptr<OutputConnection> connection_;
    std::vector<QByteArray> queue_;
    QByteArray messageData_;
    int sendsUnderway_ = 0;
    std::optional<std::chrono::steady_clock::time_point> lastLeavesAt_;
    QTimer sendWatch_;
};

}  // namespace velmora::midi
