#include "voice_search.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <map>
#include <random>
#include <iterator>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>

#include "random/randomizer.h"
#include "synth/note_pictures.h"
#include "synth/voice_model.h"

namespace velmora::match {

namespace {

constexpr std::size_t kHills = 6;          // climbed at once
constexpr std::size_t kMostSeeds = 32;
constexpr double kFirstStep = 0.25;        // of a control's range
constexpr double kJumpStep = 0.1;          // of a control's range, for a move of several at once
// A hill at its top starts again near the best so far: a few of its
// controls moved by a normal step of this share of their range, climbed
// from steps this small. A new hill nearby finds a higher top far more
// often than one from a voice drawn anew.
constexpr std::size_t kKicked = 4;
constexpr double kKickStep = 0.15;
constexpr double kKickedFirstStep = 1.0 / 16;
constexpr std::size_t kMostRemembered = 200000;       // sounds heard, kept so as not to render them again
constexpr std::size_t kMostRoundsWithNothingNew = 100;
constexpr double kUnheard = std::numeric_limits<double>::infinity();

using Clock = std::chrono::steady_clock;

// The draws of one search, in one order whatever the threads do.
class Draws {
public:
    explicit Draws(std::uint64_t seed) : engine_(seed) {}
    double uniform() { return std::uniform_real_distribution<double>(0.0, 1.0)(engine_); }
    double normal() { return std::normal_distribution<double>(0.0, 1.0)(engine_); }
    std::size_t below(std::size_t count) { return std::uniform_int_distribution<std::size_t>(0, count - 1)(engine_); }

private:
    std::mt19937_64 engine_;
};

// A hill climbed one control at a time: each round tries the control under
// the cursor a step up and a step down (every other item of a list, the
// other state of a switch), takes the better when it is nearer and tries
// that control again, else halves its step and moves on. A hill on which no
// control moves by its smallest step has reached its top.
struct Hill {
    PanelSnapshot top;
    double distance = kUnheard;
    std::vector<int> steps;      // per free control, in its own units
    std::vector<std::size_t> order;
    std::size_t cursor = 0;
    std::size_t stillSince = 0;  // controls tried since the hill last rose at its smallest steps
    std::size_t id = 0;          // a new one each time the hill is started again
};

class Search {
public:
    Search(const MatchTarget& target, const SearchSettings& settings, const std::atomic<bool>* cancel)
        : target_(target), settings_(settings), cancel_(cancel), measure_(pictureOf(target.samples)),
          draws_(settings.seed), started_(Clock::now())
    {
        for (const ControlSpec& control : panelControls())
            if (isSoundParameter(control) && !settings.locks.locked(control))
                free_.push_back(&control);
        const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
        threads_ = settings.threads > 0 ? static_cast<unsigned>(settings.threads) : cores;
    }

    std::vector<Candidate> run(const std::function<void(const SearchProgress&)>& report)
    {
        if (free_.empty()) {
            const double distance = heard({settings_.start}).front();
            summits_[0] = {settings_.start, distance};
            tell(report, true);
            return bestDistinct();
        }
        std::vector<Candidate> pool = heardStarts();
        std::ranges::stable_sort(pool, {}, &Candidate::distance);
        for (const Candidate& candidate : pool)
            if (hills_.size() < kHills &&
                std::ranges::none_of(hills_, [&](const Hill& hill) { return alike(hill.top, candidate.panel); }))
                hills_.push_back(hillFrom(candidate.panel, candidate.distance));
        while (hills_.size() < kHills)
            hills_.push_back(hillFrom(randomVoice(), kUnheard));
        for (const Hill& hill : hills_)
            keep(hill);
        tell(report, true);
        while (!over()) {
            const bool improved = climbOnce();
            tell(report, improved);
        }
        return bestDistinct();
    }

private:
    bool over() const
    {
        if (cancel_ && cancel_->load())
            return true;
        // So few controls are free that every sound within reach has been heard.
        if (roundsWithNothingNew_ >= kMostRoundsWithNothingNew)
            return true;
        if (settings_.mostRenders)
            return renders_ >= *settings_.mostRenders;
        return secondsSoFar() >= settings_.seconds;
    }

    double secondsSoFar() const { return std::chrono::duration<double>(Clock::now() - started_).count(); }

    // The start panel with a voice's sound parameters, locked ones excepted.
    PanelSnapshot fromStart(const PanelSnapshot& voice) const
    {
        PanelSnapshot panel = settings_.start;
        for (const ControlSpec* control : free_) {
            if (control->kind == ControlKind::ComboBox)
                textOf(panel, *control) = textOf(voice, *control);
            else
                numberOf(panel, *control) = numberOf(voice, *control);
        }
        return panel;
    }

    PanelSnapshot randomVoice()
    {
        PanelSnapshot panel = settings_.start;
        randomizeVoice(panel, RandomizeMode::Optimized, [this] { return draws_.uniform(); });
        return fromStart(panel);
    }

    Hill hillFrom(const PanelSnapshot& top, double distance, double firstStep = kFirstStep)
    {
        Hill hill{top, distance, {}, {}, 0, 0, nextHillId_++};
        for (std::size_t i = 0; i < free_.size(); ++i) {
            const ControlSpec& control = *free_[i];
            hill.steps.push_back(std::max(1, static_cast<int>(std::lround(firstStep * (control.max - control.min)))));
            hill.order.push_back(i);
        }
        std::shuffle(hill.order.begin(), hill.order.end(), std::mt19937_64(static_cast<std::uint64_t>(draws_.uniform() * 1e18)));
        return hill;
    }

    std::vector<Candidate> heardStarts()
    {
        std::vector<PanelSnapshot> starts{settings_.start};
        for (std::size_t i = 0; i < settings_.seeds.size() && i < kMostSeeds; ++i)
            starts.push_back(fromStart(settings_.seeds[i]));
        for (std::size_t i = 0; i < settings_.randomStarts; ++i)
            starts.push_back(randomVoice());
        const std::vector<double> distances = heard(starts);
        std::vector<Candidate> pool;
        for (std::size_t i = 0; i < starts.size(); ++i)
            if (std::isfinite(distances[i]))
                pool.push_back({starts[i], distances[i]});
        return pool;
    }

    // Every panel rendered and measured, shared among the threads; a panel
    // left unheard (cancelled, or past the count of renders) is infinitely
    // far. A panel heard before, in this batch or an earlier one, is not
    // rendered again: a climb comes back to where it stood often.
    std::vector<double> heard(const std::vector<PanelSnapshot>& panels)
    {
        std::vector<double> distances(panels.size(), kUnheard);
        std::vector<std::string> keys;
        std::vector<std::size_t> toRender;             // the first of each sound not heard before
        std::vector<std::size_t> sameAs(panels.size());  // the panel of the batch whose render each one takes
        std::unordered_map<std::string_view, std::size_t> inBatch;
        keys.reserve(panels.size());
        for (std::size_t i = 0; i < panels.size(); ++i) {
            keys.push_back(soundKeyOf(panels[i]));
            sameAs[i] = i;
            if (const auto before = heardBefore_.find(keys[i]); before != heardBefore_.end()) {
                distances[i] = before->second;
                continue;
            }
            const auto [first, added] = inBatch.try_emplace(keys[i], i);
            if (added)
                toRender.push_back(i);
            else
                sameAs[i] = first->second;
        }
        std::size_t allowed = toRender.size();
        if (settings_.mostRenders)
            allowed = std::min(allowed, *settings_.mostRenders > renders_ ? *settings_.mostRenders - renders_ : 0);
        std::atomic<std::size_t> next{0};
        std::atomic<std::size_t> done{0};
        // A search by time stops in the middle of a batch when the time is up
        // (after the first of it, so that even the shortest search hears one voice).
        const bool byTime = !settings_.mostRenders;
        const auto work = [&] {
            for (std::size_t n = next++; n < allowed; n = next++) {
                if ((cancel_ && cancel_->load()) || (byTime && n > 0 && secondsSoFar() >= settings_.seconds))
                    return;
                distances[toRender[n]] = distanceOf(panels[toRender[n]], target_, measure_);
                ++done;
            }
        };
        std::vector<std::jthread> helpers;
        for (unsigned t = 1; t < threads_ && t < allowed; ++t)
            helpers.emplace_back(work);
        work();
        helpers.clear();
        renders_ += byTime ? done.load() : allowed;
        roundsWithNothingNew_ = toRender.empty() ? roundsWithNothingNew_ + 1 : 0;
        if (heardBefore_.size() > kMostRemembered)
            heardBefore_.clear();  // a long search's memory stays bounded; it only renders a few again
        for (std::size_t i = 0; i < panels.size(); ++i) {
            distances[i] = distances[sameAs[i]];
            if (sameAs[i] == i && std::isfinite(distances[i]))
                heardBefore_.try_emplace(std::move(keys[i]), distances[i]);
        }
        return distances;
    }

    // What sets one panel's sound apart from another's in this search: its free controls' values.
    std::string soundKeyOf(const PanelSnapshot& panel) const
    {
        std::string key;
        key.reserve(free_.size() * 2);
        for (const ControlSpec* control : free_) {
            const int value = control->kind == ControlKind::ComboBox
                                  ? static_cast<int>(std::ranges::find(control->items, textOf(panel, *control)) - control->items.begin())
                                  : numberOf(panel, *control);
            key.push_back(static_cast<char>(value & 0xFF));
            key.push_back(static_cast<char>(value >> 8));
        }
        return key;
    }

    // The control under a hill's cursor moved each way its step allows.
    std::vector<PanelSnapshot> tries(const Hill& hill) const
    {
        const ControlSpec& control = *free_[hill.order[hill.cursor]];
        std::vector<PanelSnapshot> moved;
        if (control.kind == ControlKind::ComboBox) {
            for (std::string_view item : control.items) {
                if (item == textOf(hill.top, control))
                    continue;
                moved.push_back(hill.top);
                textOf(moved.back(), control) = std::string(item);
            }
            return moved;
        }
        const int now = numberOf(hill.top, control);
        const int step = hill.steps[hill.order[hill.cursor]];
        for (const int value : {now + step, now - step}) {
            const int clamped = std::clamp(value, control.min, control.max);
            if (clamped == now)
                continue;
            moved.push_back(hill.top);
            numberOf(moved.back(), control) = static_cast<std::int16_t>(clamped);
        }
        return moved;
    }

    // A move of a few controls at once, each by a normal step of a tenth of
    // its range: what one control at a time cannot find where two must move together.
    PanelSnapshot jumped(PanelSnapshot panel)
    {
        const std::size_t count = draws_.uniform() < 0.5 ? 2 : 3;
        for (std::size_t n = 0; n < count; ++n)
            moveAtRandom(panel, *free_[draws_.below(free_.size())], kJumpStep);
        return panel;
    }

    // One control moved at random: a list's item drawn anew, a number by a
    // normal step of `share` of its range, at least one.
    void moveAtRandom(PanelSnapshot& panel, const ControlSpec& control, double share)
    {
        if (control.kind == ControlKind::ComboBox) {
            textOf(panel, control) = std::string(control.items[draws_.below(control.items.size())]);
            return;
        }
        long move = std::lround(draws_.normal() * share * (control.max - control.min));
        if (move == 0)
            move = draws_.uniform() < 0.5 ? -1 : 1;
        numberOf(panel, control) =
            static_cast<std::int16_t>(std::clamp<long>(numberOf(panel, control) + move, control.min, control.max));
    }

    // One round: every hill's tries heard together.
    bool climbOnce()
    {
        std::vector<PanelSnapshot> all;
        std::vector<std::size_t> firstOf;
        for (Hill& hill : hills_) {
            firstOf.push_back(all.size());
            if (!std::isfinite(hill.distance)) {
                all.push_back(hill.top);  // a hill started again: its start is heard first
                continue;
            }
            std::ranges::move(tries(hill), std::back_inserter(all));
            all.push_back(jumped(hill.top));
        }
        firstOf.push_back(all.size());
        const std::vector<double> distances = heard(all);
        if (cancel_ && cancel_->load())
            return false;
        const double bestBefore = bestDistance();
        for (std::size_t h = 0; h < hills_.size(); ++h) {
            Hill& hill = hills_[h];
            const auto first = distances.begin() + static_cast<std::ptrdiff_t>(firstOf[h]);
            const auto last = distances.begin() + static_cast<std::ptrdiff_t>(firstOf[h + 1]);
            const auto nearest = std::min_element(first, last);
            const bool wasHeard = std::isfinite(hill.distance);
            const bool jumpWon = wasHeard && nearest == last - 1;
            if (nearest != last && *nearest < hill.distance) {
                hill.top = all[static_cast<std::size_t>(nearest - distances.begin())];
                hill.distance = *nearest;
                hill.stillSince = 0;
                keep(hill);
                if (wasHeard && !jumpWon)
                    continue;  // the same control again, the same step: it may go further
            } else if (wasHeard) {
                int& step = hill.steps[hill.order[hill.cursor]];
                if (step > 1)
                    step = std::max(1, step / 2);
                else
                    ++hill.stillSince;
            }
            hill.cursor = (hill.cursor + 1) % hill.order.size();
        }
        startAgainWhereReachedTheTop();
        return bestDistance() < bestBefore;
    }

    // A hill at its top, or climbing what a nearer hill climbs, starts again
    // near the best so far, a few controls moved.
    void startAgainWhereReachedTheTop()
    {
        for (Hill& hill : hills_) {
            const bool atTop = hill.stillSince >= free_.size();
            const bool crowded = std::ranges::any_of(hills_, [&](const Hill& other) {
                return &other != &hill && other.distance <= hill.distance && alike(other.top, hill.top);
            });
            if (!atTop && !crowded)
                continue;
            if (summits_.empty())
                hill = hillFrom(randomVoice(), kUnheard);
            else
                hill = hillFrom(kicked(bestDistinct().front().panel), kUnheard, kKickedFirstStep);
        }
    }

    PanelSnapshot kicked(PanelSnapshot panel)
    {
        for (std::size_t n = 0; n < kKicked; ++n)
            moveAtRandom(panel, *free_[draws_.below(free_.size())], kKickStep);
        return panel;
    }

    // Two panels on one hill: all but a couple of controls the same.
    bool alike(const PanelSnapshot& a, const PanelSnapshot& b) const
    {
        std::size_t differing = 0;
        for (const ControlSpec* control : free_) {
            const bool same = control->kind == ControlKind::ComboBox ? textOf(a, *control) == textOf(b, *control)
                                                                      : numberOf(a, *control) == numberOf(b, *control);
            if (!same && ++differing > 2)
                return false;
        }
        return true;
    }

    void keep(const Hill& hill)
    {
        if (!std::isfinite(hill.distance))
            return;
        auto [place, added] = summits_.try_emplace(hill.id, Candidate{hill.top, hill.distance});
        if (!added && hill.distance < place->second.distance)
            place->second = {hill.top, hill.distance};
    }

    double bestDistance() const
    {
        double best = kUnheard;
        for (const auto& [id, summit] : summits_)
            best = std::min(best, summit.distance);
        return best;
    }

    // The best of each hill, nearest first, leaving out one alike a nearer one.
    std::vector<Candidate> bestDistinct() const
    {
        std::vector<Candidate> all;
        for (const auto& [id, summit] : summits_)
            all.push_back(summit);
        std::ranges::stable_sort(all, {}, &Candidate::distance);
        std::vector<Candidate> chosen;
        for (const Candidate& candidate : all) {
            if (chosen.size() == settings_.top)
                break;
            if (std::ranges::none_of(chosen, [&](const Candidate& c) { return alike(c.panel, candidate.panel); }))
                chosen.push_back(candidate);
        }
        return chosen;
    }

    void tell(const std::function<void(const SearchProgress&)>& report, bool improved) const
    {
        if (report)
            report({renders_, secondsSoFar(), improved, bestDistinct()});
    }

    const MatchTarget& target_;
    const SearchSettings& settings_;
    const std::atomic<bool>* cancel_;
    SoundMeasure measure_;
    Draws draws_;
    Clock::time_point started_;
    unsigned threads_ = 1;
    std::vector<const ControlSpec*> free_;
    std::vector<Hill> hills_;
    std::map<std::size_t, Candidate> summits_;  // each hill's best, by the hill's id
    std::unordered_map<std::string, double> heardBefore_;  // the sounds heard, by their keys
    std::size_t roundsWithNothingNew_ = 0;
    std::size_t nextHillId_ = 0;
    std::size_t renders_ = 0;
};

}  // namespace

namespace {

std::vector<float> renderAsTarget(const PanelSnapshot& panel, const MatchTarget& target, synth::Resampling use)
{
    return synth::renderNote(synth::synthVoiceFromPanel(panel),
                             {.note = target.note,
                              .velocity = 127,
                              .holdSeconds = target.holdSeconds,
                              .tailSeconds = std::max(0.0, target.lengthSeconds - target.holdSeconds),
                              .sampleRate = kMatchRate,
                              .resampling = use});
}

}  // namespace

std::vector<float> renderLikeTarget(const PanelSnapshot& panel, const MatchTarget& target)
{
    return renderAsTarget(panel, target, synth::Resampling::ForListening);
}

SoundPicture measuredPicture(const PanelSnapshot& panel, const MatchTarget& target)
{
    return pictureOf(renderAsTarget(panel, target, synth::Resampling::ForMeasuring));
}

double distanceOf(const PanelSnapshot& panel, const MatchTarget& target, const SoundMeasure& measure)
{
    return measure.distanceTo(measuredPicture(panel, target));
}

std::vector<Candidate> searchVoices(const MatchTarget& target, const SearchSettings& settings,
                                    const std::function<void(const SearchProgress&)>& report,
                                    const std::atomic<bool>* cancel)
{
    Search search(target, settings, cancel);
    return search.run(report);
}

}  // namespace velmora::match
