#include "paced_sender.h"

#include <algorithm>
#include <utility>

#include "keyboard_link.h"
#include "library/syx_file.h"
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

namespace {

// A run of items the caller listed.
class ListedItems : public PacedItems {
public:
    explicit ListedItems(std::vector<PacedItem> items) : items_(std::move(items)) {}
    int total() const override { return static_cast<int>(items_.size()); }
    std::optional<PacedItem> next() override
    {
        if (next_ == items_.size())
            return std::nullopt;
        return std::move(items_[next_++]);
    }

private:
    std::vector<PacedItem> items_;
    std::size_t next_ = 0;
};

// A file's messages, tagged by their place in it.
class StreamedItems : public PacedItems {
public:
    StreamedItems(const QString& path, std::size_t largest, int total)
        : stream_(path.toStdString(), largest), total_(total)
    {
    }
    int total() const override { return total_; }
    std::optional<PacedItem> next() override
    {
        std::optional<std::vector<std::uint8_t>> message = stream_.next();
        if (!message)
            return std::nullopt;
        return PacedItem{place_++, asQBytes(*message)};
    }
    bool keepsOutcomes() const override { return false; }
    std::optional<QString> failure() const override
    {
        if (stream_.refusal())
            return QString::fromStdString(*stream_.refusal());
        return std::nullopt;
    }

private:
    SyxStream stream_;
    int total_;
    int place_ = 0;
};

}  // namespace

FileMessages fileMessages(const QString& path, std::size_t largest)
{
    std::string refusal;
    const std::optional<std::size_t> count = countSyxMessages(path.toStdString(), largest, refusal);
    if (!count)
        return {nullptr, QString::fromStdString(refusal)};
    return {std::make_unique<StreamedItems>(path, largest, static_cast<int>(*count)), {}};
}

bool PacedSender::start(std::vector<PacedItem> items, PauseAfter pauseAfter)
{
    std::map<int, QString> waiting;
    for (const PacedItem& item : items)
        waiting[item.tag] = item.bytes.isEmpty() ? QString() : QStringLiteral("waiting");
    return begin(std::make_unique<ListedItems>(std::move(items)), std::move(pauseAfter), std::move(waiting));
}

bool PacedSender::start(std::unique_ptr<PacedItems> items, PauseAfter pauseAfter)
{
    return begin(std::move(items), std::move(pauseAfter), {});
}

bool PacedSender::begin(std::unique_ptr<PacedItems> items, PauseAfter pauseAfter, std::map<int, QString> outcomes)
{
    if (running_)
        return false;
    items_ = std::move(items);
    outcomes_ = std::move(outcomes);
    pauseAfter_ = std::move(pauseAfter);
    handed_ = 0;
    sent_ = 0;
    notSent_ = 0;
    failure_.clear();
    fellBehind_ = 0;
    missedAtStart_ = link_.missedCycles();
    running_ = true;
    cancelRequested_ = false;
    sendNext();
    return true;
}

QString PacedSender::outcome(int tag) const
{
    const auto found = outcomes_.find(tag);
    return found == outcomes_.end() ? QString() : found->second;
}

void PacedSender::cancel()
{
    if (!running_ || settling_)
        return;
    cancelRequested_ = true;
    // Waiting out a pause: nothing is on its way, so the run ends now.
    if (!waitingForLink_) {
        clock_->clearAlarm();
        sendNext();
    }
}

void PacedSender::finishItem(int tag, bool sent, const QString& outcome)
{
    if (items_->keepsOutcomes())
        outcomes_[tag] = outcome;
    emit itemFinished(tag, sent, outcome);
}

void PacedSender::sendNext()
{
    if (cancelRequested_) {
        endRun(QStringLiteral("cancelled, not sent"));
        return;
    }
    std::optional<PacedItem> item;
    while ((item = items_->next()) && item->bytes.isEmpty()) {
        ++handed_;
        ++notSent_;
        finishItem(item->tag, false, item->skipped);
    }
    if (!item) {
        const std::optional<QString> failure = items_->failure();
        failure_ = failure.value_or(QString());
        endRun(failure_);
        return;
    }
    ++handed_;
    if (items_->keepsOutcomes())
        outcomes_[item->tag] = QStringLiteral("sending...");
    emit itemStarted(item->tag, handed_, std::max(handed_, items_->total()));
    handedAt_ = clock_->now();
    waitingForLink_ = true;
    link_.send(EntrySend{asPlainBytes(item->bytes), {}},
               [this, tag = item->tag, size = item->bytes.size()](const QString& status, bool sent) {
                   answered(tag, size, status, sent);
               });
}

void PacedSender::answered(int tag, qsizetype size, const QString& status, bool sent)
{
    waitingForLink_ = false;
    if (!sent) {
        ++notSent_;
        const QString why = status.trimmed();
        failure_ = why;
        finishItem(tag, false, why);
        if (running_)
            endRun(why);
        return;
    }
    ++sent_;
    finishItem(tag, true, QStringLiteral("sent"));
    if (!running_)
        return;  // cancelled by one who heard the outcome
    if (handed_ >= items_->total()) {
        endRun({});  // nothing follows that the pause would keep apart
        return;
    }
    clock_->setAlarm(leftAt(size) + pauseAfter_.pause, [this] { sendNext(); });
}

// An output that sends once a period, or holds what waits for the cable,
// lets a message leave later than its handing over: the time it says wins.
midi::PaceClock::TimePoint PacedSender::leftAt(qsizetype size) const
{
    const midi::PaceClock::TimePoint estimate = handedAt_ + midi::LiveSender::wireTime(size);
    const std::optional<midi::PaceClock::TimePoint> said = link_.lastLeavesAt();
    return said ? std::max(*said, estimate) : estimate;
}

// The items not handed over yet each hear why (a stream's are counted), then the run is over.
void PacedSender::endRun(const QString& whyRestNotSent)
{
    clock_->clearAlarm();
    if (items_->keepsOutcomes()) {
        while (std::optional<PacedItem> item = items_->next()) {
            ++notSent_;
            finishItem(item->tag, false, item->bytes.isEmpty() ? item->skipped : whyRestNotSent);
        }
    } else {
        notSent_ += std::max(0, items_->total() - handed_);
    }
    settling_ = true;
    // The run is over once what it sent has left the cable, and the MIDI
    // system had a period more to carry it: a cycle it ran late until then is counted.
    const std::optional<midi::PaceClock::TimePoint> leaves = link_.lastLeavesAt();
    if (sent_ > 0 && leaves) {
        const midi::PaceClock::TimePoint settled = *leaves + 2 * link_.deliveryQuantum();
        if (settled > clock_->now()) {
            clock_->setAlarm(settled, [this] { announceEnd(); });
            return;
        }
    }
    announceEnd();
}

void PacedSender::announceEnd()
{
    settling_ = false;
    const std::uint64_t missed = link_.missedCycles();
    // A count that went down belongs to an output opened anew, which counts from nothing.
    fellBehind_ = missed >= missedAtStart_ ? missed - missedAtStart_ : missed;
    running_ = false;
    const bool cancelled = std::exchange(cancelRequested_, false);
    emit finished(sent_, notSent_, cancelled);
}

}  // namespace velmora
