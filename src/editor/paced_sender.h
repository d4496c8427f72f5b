#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

#include <QByteArray>
#include <QObject>
#include <QString>

#include "midi/live_sender.h"

namespace velmora {

class KeyboardLink;

// One send of a paced run: a message, or a voice dump and its program change.
struct PacedItem {
    int tag = 0;        // the caller's own: a slot, a message's place in a file
    QByteArray bytes;   // nothing: this item is not sent, for the reason below
    QString skipped{};  // why an item with no bytes is not sent
};

// Sends a run of messages through the keyboard link one at a time: each is
// handed over only once the link has answered for the one before and the
// pause after it has passed (at least the time its bytes take on the cable).
// Every item's outcome is said; a cancel stops before the next item, and a
// failed send ends the run, since the ones after it would fail the same way.
class PacedSender : public QObject {
    Q_OBJECT

public:
    // The pause after an item of this many bytes, counted from its handing over.
    using PauseAfter = std::function<std::chrono::microseconds(qsizetype bytes)>;

    explicit PacedSender(KeyboardLink& link, QObject* parent = nullptr);
    PacedSender(KeyboardLink& link, std::unique_ptr<midi::PaceClock> clock, QObject* parent = nullptr);
    ~PacedSender() override;

    // Refused (false) while a run is under way.
    bool start(std::vector<PacedItem> items, PauseAfter pauseAfter);
    void cancel();
    bool running() const { return running_; }

    // The cable time of the bytes plus `extra`: the pause a MIDI cable needs, and some.
    static PauseAfter cableTimePlus(std::chrono::milliseconds extra);

signals:
    // `place` counts from 1 of `total` items.
    void itemStarted(int tag, int place, int total);
    void itemFinished(int tag, bool sent, const QString& outcome);
    void finished(int sent, int notSent, bool cancelled);

private:
    void sendNext();
    void answered(const PacedItem& item, const QString& status, bool sent);
    void endRun(const QString& whyRestNotSent);

    KeyboardLink& link_;
    std::unique_ptr<midi::PaceClock> clock_;
    std::vector<PacedItem> items_;
    PauseAfter pauseAfter_;
    std::size_t next_ = 0;
    int sent_ = 0;
    int notSent_ = 0;
    bool running_ = false;
    bool cancelRequested_ = false;
    bool waitingForLink_ = false;
    midi::PaceClock::TimePoint handedAt_{};
};

}  // namespace velmora
