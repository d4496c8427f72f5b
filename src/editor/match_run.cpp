/*
 * Runs target loading and voice search each on a std::jthread and posts their results back to the
 * MatchRun's own thread through queued invokeMethod calls. Each load or start bumps run_ and
 * captures that number. An answer is ignored if its run no longer matches or the object is gone,
 * which the QPointer shows. stopThread sets the shared cancel flag, joins, and installs a fresh
 * flag, so a new thread never inherits an old cancellation. When seeds_ is set, start first asks
 * it for starting voices, and launch creates the search thread only once they arrive.
 */
#include "match_run.h"

#include <QMetaObject>
#include <QPointer>

namespace velmora {

namespace {

// The least time between two reports of progress the window is sent.
constexpr double kProgressEverySeconds = 0.1;

// Hands `answer` to `run` on its thread, unless it is gone by then.
template <typename Answer>
void answerOnWindowThread(const QPointer<MatchRun>& run, Answer answer)
{
    // Queued, the functor runs later in the event loop of the thread the MatchRun lives in; each
    // answer also checks self and run_ itself.
    QMetaObject::invokeMethod(run.data(), std::move(answer), Qt::QueuedConnection);
}

}  // namespace

MatchRun::MatchRun(SeedLookup seeds, QObject* parent) : QObject(parent), seeds_(std::move(seeds)) {}

MatchRun::~MatchRun()
{
    // Setting the cancel flag before the join lets a running search return early instead of using
    // up its whole budget.
    stopThread();
}

void MatchRun::stopThread()
{
    *cancel_ = true;
    // Not joinable when no thread was ever started.
    if (thread_.joinable())
        thread_.join();
    // Any thread still holding the old flag sees it stay true; the next launch gets an uncancelled
    // one.
    cancel_ = std::make_shared<std::atomic<bool>>(false);
}

void MatchRun::load(const QString& path, const match::TargetRequest& request)
{
    stopThread();
    // Any queued answers of the stopped search are dropped by the run_ check, so it never emits
    // finished; running_ is cleared here instead.
    running_ = false;
    loading_ = true;
    const std::uint64_t run = ++run_;
    QPointer<MatchRun> self(this);
    thread_ = std::jthread([self, run, path = path.toStdString(), request] {
        std::optional<match::MatchTarget> target;
        QString refusal;
        try {
            target = match::loadTarget(path, request);
        } catch (const match::TargetRefused& refused) {
            refusal = QString::fromStdString(refused.what());
        }
        answerOnWindowThread(self, [self, run, target = std::move(target), refusal] {
            // A later load or start has bumped run_, so this answer is stale.
            if (!self || self->run_ != run)
                return;
            self->loading_ = false;
            // A refusal keeps the previous target_ and best_.
            if (!target)
                return emit self->targetRefused(refusal);
            self->target_ = std::move(target);
            // Candidates found for the previous target do not apply to the new one.
            self->best_.clear();
            emit self->targetLoaded();
        });
    });
}

bool MatchRun::start(const match::SearchSettings& settings)
{
    // During a read, target_ is still the old target, so no search starts.
    if (!target_ || loading_)
        return false;
    stopThread();
    const std::uint64_t run = ++run_;
    running_ = true;
    best_.clear();
    renders_ = 0;
    seconds_ = 0;
    budget_ = settings.seconds;
    // Emitted at once so views show the cleared counts before any thread reports.
    emit progressed();
    if (!seeds_) {
        launch(settings, run);
        return true;
    }
    const synth::SoundFeatures sound =
        synth::featuresOfNote(target_->samples, match::kMatchRate, target_->pitchHz, target_->holdSeconds);
    QPointer<MatchRun> self(this);
    // A cancel() before the seeds arrive bumps run_ and clears running_, so late seeds start
    // nothing.
    seeds_(sound, [self, run, settings](std::vector<PanelSnapshot> seeds) {
        if (!self || self->run_ != run || !self->running_)
            return;
        match::SearchSettings seeded = settings;
        seeded.seeds = std::move(seeds);
        self->launch(std::move(seeded), run);
    });
    return true;
}

void MatchRun::launch(match::SearchSettings settings, std::uint64_t run)
{
    QPointer<MatchRun> self(this);
    // The target is copied, so a later load cannot change it under the search. The cancel pointer
    // is copied too, so the thread keeps its flag after stopThread swaps cancel_.
    thread_ = std::jthread([self, run, settings = std::move(settings), target = *target_, cancel = cancel_] {
        // Starting at -1 lets the first report through: at 0.0 seconds, 0.0 minus -1 gives 1,
        // which is at least 0.1.
        double lastSaid = -1;
        const auto tell = [&](const match::SearchProgress& progress, bool ended) {
            answerOnWindowThread(self, [self, run, progress, ended, cancelled = cancel->load()] {
                if (!self || self->run_ != run)
                    return;
                // A report with no candidates keeps the best shown so far.
                if (!progress.best.empty())
                    self->best_ = progress.best;
                self->renders_ = progress.renders;
                self->seconds_ = progress.seconds;
                emit self->progressed();
                if (ended) {
                    self->running_ = false;
                    emit self->finished(cancelled);
                }
            });
        };
        match::SearchProgress last;
        const std::vector<match::Candidate> found = match::searchVoices(
            target, settings,
            [&](const match::SearchProgress& progress) {
                last = progress;
                // Reports are thinned to one per 0.1 seconds unless the best improved: after one
                // at 0.00, one at 0.05 is skipped and one at 0.12 is sent.
                if (progress.improved || progress.seconds - lastSaid >= kProgressEverySeconds) {
                    lastSaid = progress.seconds;
                    tell(progress, false);
                }
            },
            cancel.get());
        // The final report carries the returned candidates, with counts from the last progress
        // callback.
        last.best = found;
        tell(last, true);
    });
}

void MatchRun::cancel()
{
    *cancel_ = true;
    // Still waiting for the collection's voices: nothing runs yet to stop.
    if (running_ && !thread_.joinable()) {
        // Bumping run_ makes the pending seeds callback return without launching.
        ++run_;
        running_ = false;
        emit finished(true);
    }
}

}  // namespace velmora
