#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "core/panel.h"
#include "match_target.h"
#include "random/voice_variation.h"
#include "sound_measure.h"

namespace velmora::match {

// What a search is asked to do.
struct SearchSettings {
    double seconds = 20.0;                  // the time it may take
    std::optional<std::size_t> mostRenders{};// a count of renders instead, so that a run can be repeated exactly
    std::uint64_t seed = 1;
    std::size_t top = 5;                    // distinct candidates reported
    std::size_t randomStarts = 1000;        // random voices heard beside the seeds before the climb
    int threads = 0;                        // 0: every core
    // Where candidates start from: the bank and the unknown parameters, and
    // the locked ones, are always this panel's.
    PanelSnapshot start{};
    ParameterLocks locks{};
    // Voices to start from (the nearest the collection has heard), best first.
    std::vector<PanelSnapshot> seeds{};
};

struct Candidate {
    PanelSnapshot panel;
    double distance = 0;
};

struct SearchProgress {
    std::size_t renders = 0;
    double seconds = 0;
    bool improved = false;           // the best is better than at the last report
    std::vector<Candidate> best;     // distinct, nearest first
};

// The voice a panel plays, rendered as the target is heard: at its note, its
// key held as long, for as long in all; for listening to and for showing.
std::vector<float> renderLikeTarget(const PanelSnapshot& panel, const MatchTarget& target);

// The same note as the measure hears it: what lies below 12 kHz alike, made
// with the shorter resampling kernel measuring allows.
SoundPicture measuredPicture(const PanelSnapshot& panel, const MatchTarget& target);

// The distance from the target to one voice, by the one measure.
double distanceOf(const PanelSnapshot& panel, const MatchTarget& target, const SoundMeasure& measure);

// Looks for the voices that sound nearest to the target: the seeds and
// random voices are heard first, then several hills are climbed at once by
// an evolution strategy, each its own candidate, a hill that stops rising
// started again near the best so far with a few controls moved. A sound
// heard once is not rendered again. Renders on every core. The same seed
// and count of renders give the same result. `report` is called on the
// calling thread after each round; `cancel` stops it within a round.
std::vector<Candidate> searchVoices(const MatchTarget& target, const SearchSettings& settings,
                                    const std::function<void(const SearchProgress&)>& report = {},
                                    const std::atomic<bool>* cancel = nullptr);

}  // namespace velmora::match
