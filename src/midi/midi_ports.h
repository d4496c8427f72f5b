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

    int State() const { return state_; }
    int DeviceID() const { return deviceId_; }
    // Chooses the device the next opening opens, remembered by the name it is
    // listed under, since numbers shift as devices come and go.
    void DeviceID(int id);
    QString DeviceName() const;
    // Lists the devices anew.
    int DeviceCount();

    // How long a send may take before the port gives up on it, and how often
    // an open port checks that its device is still there.
    void setSendPatience(std::chrono::milliseconds patience) { sendPatience_ = patience; }
    void setDeviceCheckInterval(std::chrono::milliseconds interval) { deviceCheck_.setInterval(interval); }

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

    // Opens the chosen device, closing what was open; failures are reported.
    void open();
    void close();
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
    void checkDevice();

    std::vector<std::string> listed_;
    std::string chosenName_;
    int deviceId_ = 0;
    int opening_ = 0;
    bool checkPending_ = false;
    bool missingSystemReported_ = false;
    QTimer deviceCheck_;
};

// The MIDI input: queues the messages received while started, whole, one per
// entry, unless a filter holds back their status byte.
class MidiInput : public MidiPort {
    Q_OBJECT

public:
    MidiInput(std::shared_ptr<MidiBackend> backend, const QString& objectName, QObject* parent = nullptr);
    ~MidiInput() override;

    void Action(int action);
    void Filter(int statusByte, bool holdBack);
    bool Filter(int statusByte) const;
    QByteArray Message() const;
    int MessageCount() const { return static_cast<int>(queue_.size()); }

signals:
    void MessageReceived();

protected:
    std::vector<std::string> listDevices() override;
    QString kindOfPort() const override { return QStringLiteral("input"); }
    void clearQueue() override { queue_.clear(); }
    void connectChosenDevice() override;
    void dropConnection() override;
    std::function<std::optional<MidiFailure>()> deviceCheck() override;

private:
    void receive(int opening, const Bytes& message);

    std::shared_ptr<InputConnection> connection_;
    std::bitset<256> filters_;
    std::deque<QByteArray> queue_;
};

// The MIDI output: prepared messages are queued, and a start sends the queue
// from the port's own thread; OutputDone follows once it has gone out.
class MidiOutput : public MidiPort {
    Q_OBJECT

public:
    MidiOutput(std::shared_ptr<MidiBackend> backend, const QString& objectName, QObject* parent = nullptr);
    ~MidiOutput() override;

    void Action(int action);
    void MessageStatus(int status) { messageStatus_ = status; }
    int MessageStatus() const { return messageStatus_; }
    // The prepared message's bytes, sent as they are.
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
    void sendQueue();
    void sent(int opening);
    void sendFailed(int opening, const MidiFailure& failure);
    void giveUpOnSend();

    std::shared_ptr<OutputConnection> connection_;
    std::vector<QByteArray> queue_;
    int messageStatus_ = 0xF0;
    QByteArray messageData_;
    int sendsUnderway_ = 0;
    QTimer sendWatch_;
};

}  // namespace velmora::midi
