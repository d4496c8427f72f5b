#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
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

// What a paced run sends, item by item: a list the caller holds, or a
// stream read as it goes (a file of any size in flat memory).
class PacedItems {
public:
    virtual ~PacedItems() = default;
    virtual int total() const = 0;
    // The next item; nothing when all are given.
    virtual std::optional<PacedItem> next() = 0;
    // Whether each item's outcome is kept for outcome(tag): a list's are, a stream's only counted.
    virtual bool keepsOutcomes() const { return true; }
    // Why items stopped coming before total(), if they did (a file that could not be read on).
    virtual std::optional<QString> failure() const { return std::nullopt; }
};

// The messages of a .syx file as a run sends them, read one at a time so
// that a file of any size is sent in flat memory; no items and why not when
// the file is refused (no regular file, larger than `largest`, a message
// too long), before anything is sent.
struct FileMessages {
    std::unique_ptr<PacedItems> items;
    QString refusal;
};
FileMessages fileMessages(const QString& path, std::size_t largest);

// Sends a run of messages through the keyboard link one at a time: each is
// handed over only once the link has answered for the one before and the
// pause after it has passed (at least the time its bytes take on the cable).
// Every item's outcome is said; a cancel stops before the next item, and a
// failed send ends the run, since the ones after it would fail the same way.
class PacedSender : public QObject {
    Q_OBJECT

public:
    // The pause after each item, counted from when its last byte has left the
    // cable: where the output says when that is, from then; else from its
    // handing over plus the time its bytes take on the cable.
    struct PauseAfter {
        std::chrono::milliseconds pause;
    };

    explicit PacedSender(KeyboardLink& link, QObject* parent = nullptr);
    PacedSender(KeyboardLink& link, std::unique_ptr<midi::PaceClock> clock, QObject* parent = nullptr);
    ~PacedSender() override;

    // Refused (false) while a run is under way.
    bool start(std::vector<PacedItem> items, PauseAfter pauseAfter);
    bool start(std::unique_ptr<PacedItems> items, PauseAfter pauseAfter);
    void cancel();
    bool running() const { return running_; }
    // An item is handed to the link and its answer not heard yet.
    bool handingOver() const { return waitingForLink_; }
    // The outcome of the item tagged `tag` in the newest run of a list:
    // "waiting", "sending...", "sent" or why not; empty for one it never held.
    QString outcome(int tag) const;
    // The outcomes speak of slots that now hold other voices (another set opened): they go.
    void forgetOutcomes() { outcomes_.clear(); }
    // Why the newest run ended before its end (a failed send, a file that
    // could not be read on); empty when it did not.
    const QString& failure() const { return failure_; }
    // Cycles the MIDI system ran late during the newest run, until what it
    // sent had left: messages on their way then may not have arrived.
    std::uint64_t fellBehind() const { return fellBehind_; }

    // The cable time of the bytes plus `extra`: the pause a MIDI cable needs, and some.
    static PauseAfter cableTimePlus(std::chrono::milliseconds extra) { return {extra}; }

signals:
    // `place` counts from 1 of `total` items.
    void itemStarted(int tag, int place, int total);
    void itemFinished(int tag, bool sent, const QString& outcome);
    void finished(int sent, int notSent, bool cancelled);

private:
    bool begin(std::unique_ptr<PacedItems> items, PauseAfter pauseAfter, std::map<int, QString> outcomes);
    void sendNext();
    void answered(int tag, qsizetype size, const QString& status, bool sent);
    void endRun(const QString& whyRestNotSent);
    void announceEnd();
    midi::PaceClock::TimePoint leftAt(qsizetype size) const;
    void finishItem(int tag, bool sent, const QString& outcome);

    KeyboardLink& link_;
    std::unique_ptr<midi::PaceClock> clock_;
    std::unique_ptr<PacedItems> items_;
    std::map<int, QString> outcomes_;
    PauseAfter pauseAfter_;
    int handed_ = 0;     // items taken from the run so far
    int sent_ = 0;
    int notSent_ = 0;
    QString failure_;
    std::uint64_t missedAtStart_ = 0;
    std::uint64_t fellBehind_ = 0;
    bool running_ = false;
    bool settling_ = false;  // all is handed over; waiting for it to leave
    bool cancelRequested_ = false;
    bool waitingForLink_ = false;
    midi::PaceClock::TimePoint handedAt_{};
};

}  // namespace velmora
