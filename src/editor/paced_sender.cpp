#include "paced_sender.h"

#include <utility>

#include "keyboard_link.h"
#include "midi/byte_views.h"

namespace velmora {

PacedSender::PacedSender(KeyboardLink& link, QObject* parent)
    : PacedSender(link, std::make_unique<midi::SteadyPaceClock>(), parent)
{
}

PacedSender::PacedSender(KeyboardLink& link, std::unique_ptr<midi::PaceClock> clock, QObject* parent)
    : QObject(parent), link_(link), clock_(std::move(clock))
{
}

PacedSender::~PacedSender()
{
    clock_->clearAlarm();
}

PacedSender::PauseAfter PacedSender::cableTimePlus(std::chrono::milliseconds extra)
{
    return [extra](qsizetype bytes) { return midi::LiveSender::wireTime(bytes) + extra; };
}

bool PacedSender::start(std::vector<PacedItem> items, PauseAfter pauseAfter)
{
    if (running_)
        return false;
    items_ = std::move(items);
    pauseAfter_ = std::move(pauseAfter);
    next_ = 0;
    sent_ = 0;
    notSent_ = 0;
    running_ = true;
    cancelRequested_ = false;
    sendNext();
    return true;
}

void PacedSender::cancel()
{
    if (!running_)
        return;
    cancelRequested_ = true;
    // Waiting out a pause: nothing is on its way, so the run ends now.
    if (!waitingForLink_) {
        clock_->clearAlarm();
        sendNext();
    }
}

void PacedSender::sendNext()
{
    if (cancelRequested_) {
        endRun(QStringLiteral("cancelled, not sent"));
        return;
    }
    while (next_ < items_.size() && items_[next_].bytes.isEmpty()) {
        const PacedItem& item = items_[next_++];
        ++notSent_;
        emit itemFinished(item.tag, false, item.skipped);
    }
    if (next_ == items_.size()) {
        endRun({});
        return;
    }
    const PacedItem item = items_[next_++];
    emit itemStarted(item.tag, static_cast<int>(next_), static_cast<int>(items_.size()));
    handedAt_ = clock_->now();
    waitingForLink_ = true;
    link_.send(EntrySend{asPlainBytes(item.bytes), {}},
               [this, item](const QString& status, bool sent) { answered(item, status, sent); });
}

void PacedSender::answered(const PacedItem& item, const QString& status, bool sent)
{
    waitingForLink_ = false;
    if (!sent) {
        ++notSent_;
        const QString why = status.trimmed();
        emit itemFinished(item.tag, false, why);
        if (running_)
            endRun(why);
        return;
    }
    ++sent_;
    emit itemFinished(item.tag, true, QStringLiteral("sent"));
    if (!running_)
        return;  // cancelled by one who heard the outcome
    if (next_ == items_.size()) {
        endRun({});  // nothing follows that the pause would keep apart
        return;
    }
    clock_->setAlarm(handedAt_ + pauseAfter_(item.bytes.size()), [this] { sendNext(); });
}

// The items not handed over yet each hear why, then the run is over.
void PacedSender::endRun(const QString& whyRestNotSent)
{
    clock_->clearAlarm();
    for (; next_ < items_.size(); ++next_) {
        const PacedItem& item = items_[next_];
        ++notSent_;
        emit itemFinished(item.tag, false, item.bytes.isEmpty() ? item.skipped : whyRestNotSent);
    }
    running_ = false;
    const bool cancelled = std::exchange(cancelRequested_, false);
    emit finished(sent_, notSent_, cancelled);
}

}  // namespace velmora
