#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include <QObject>
#include <QString>

#include "core/panel.h"
#include "match/match_target.h"
#include "match/voice_search.h"
#include "synth/sound_features.h"

namespace velmora {

// Matching a recorded note: the target read from its file and the search
// for the voices nearest to it, both on a thread of their own, so that the
// window stays live; what they find comes back as signals on the window's
// thread. A new target or a new search ends the one before.
class MatchRun : public QObject {
    Q_OBJECT

public:
    // Where a search starts: the voices the collection heard nearest to a
    // sound, handed to `answer` on the window's thread (an empty list when
    // there is no collection).
    using SeedLookup = std::function<void(const synth::SoundFeatures& sound,
                                          std::function<void(std::vector<PanelSnapshot>)> answer)>;

    explicit MatchRun(SeedLookup seeds = {}, QObject* parent = nullptr);
    ~MatchRun() override;

    // Reads the note; targetLoaded or targetRefused follows.
    void load(const QString& path, const match::TargetRequest& request);
    bool loading() const { return loading_; }
    const std::optional<match::MatchTarget>& target() const { return target_; }

    // Searches for voices near the loaded target (false when there is none,
    // or a target is being read); progressed follows as the best improves,
    // finished at the end.
    bool start(const match::SearchSettings& settings);
    void cancel();
    bool running() const { return running_; }

    const std::vector<match::Candidate>& best() const { return best_; }
    std::size_t renders() const { return renders_; }
    double seconds() const { return seconds_; }
    double budgetSeconds() const { return budget_; }

signals:
    void targetLoaded();
    void targetRefused(const QString& why);
    void progressed();
    void finished(bool cancelled);

private:
    void launch(match::SearchSettings settings, std::uint64_t run);
    void stopThread();

    SeedLookup seeds_;
    std::optional<match::MatchTarget> target_;
    std::vector<match::Candidate> best_;
    std::size_t renders_ = 0;
    double seconds_ = 0;
    double budget_ = 0;
    bool loading_ = false;
    bool running_ = false;
    std::uint64_t run_ = 0;  // the search or read whose answers count; older ones are let go
    std::shared_ptr<std::atomic<bool>> cancel_ = std::make_shared<std::atomic<bool>>(false);
    std::jthread thread_;
};

}  // namespace velmora
