#include "voice_search.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <map>
#include <random>
#include <thread>

#include "random/randomizer.h"
#include "synth/note_pictures.h"
#include "synth/voice_model.h"

namespace velmora::match {

namespace {

constexpr std::size_t kHills = 6;          // climbed at once
constexpr std::size_t kChildren = 4;       // tried a hill a round
constexpr std::size_t kMostSeeds = 32;
constexpr std::size_t kStaleRounds = 30;   // a hill that rose in none of these is left
constexpr double kFirstStep = 0.15;        // of a control's range
constexpr double kSmallestStep = 0.01, kLargestStep = 0.5;
constexpr double kCrossShare = 0.1;        // children crossed with another hill before their change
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

struct Hill {
    PanelSnapshot parent;
    double distance = kUnheard;
    double step = kFirstStep;
    std::size_t staleRounds = 0;
    std::size_t id = 0;  // a new one each time the hill is started again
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
        std::vector<Candidate> pool = heardStarts();
        std::ranges::stable_sort(pool, {}, &Candidate::distance);
        for (const Candidate& candidate : pool) {
            if (hills_.size() == kHills)
                break;
            if (std::ranges::none_of(hills_, [&](const Hill& hill) { return alike(hill.parent, candidate.panel); }))
                hills_.push_back({candidate.panel, candidate.distance, kFirstStep, 0, nextHillId_++});
        }
        for (const Candidate& candidate : pool)
            unused_.push_back(candidate.panel);
        while (hills_.size() < kHills && !free_.empty())
            hills_.push_back({randomVoice(), kUnheard, kFirstStep, 0, nextHillId_++});
        for (const Hill& hill : hills_)
            keep(hill);
        tell(report, true);
        while (!free_.empty() && !over()) {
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

    std::vector<Candidate> heardStarts()
    {
        std::vector<PanelSnapshot> starts{settings_.start};
        for (std::size_t i = 0; i < settings_.seeds.size() && i < kMostSeeds; ++i)
            starts.push_back(fromStart(settings_.seeds[i]));
        for (std::size_t i = 0; i < settings_.randomStarts && !free_.empty(); ++i)
            starts.push_back(randomVoice());
        const std::vector<double> distances = heard(starts);
        std::vector<Candidate> pool;
        for (std::size_t i = 0; i < starts.size(); ++i)
            if (std::isfinite(distances[i]))
                pool.push_back({starts[i], distances[i]});
        return pool;
    }

    // Every panel rendered and measured, shared among the threads; a panel
    // left unheard (cancelled, or past the count of renders) is infinitely far.
    std::vector<double> heard(const std::vector<PanelSnapshot>& panels)
    {
        std::vector<double> distances(panels.size(), kUnheard);
        std::size_t allowed = panels.size();
        if (settings_.mostRenders)
            allowed = std::min(allowed, *settings_.mostRenders > renders_ ? *settings_.mostRenders - renders_ : 0);
        std::atomic<std::size_t> next{0};
        const auto work = [&] {
            for (std::size_t i = next++; i < allowed; i = next++) {
                if (cancel_ && cancel_->load())
                    return;
                distances[i] = distanceOf(panels[i], target_, measure_);
            }
        };
        std::vector<std::jthread> helpers;
        for (unsigned t = 1; t < threads_ && t < allowed; ++t)
            helpers.emplace_back(work);
        work();
        helpers.clear();
        renders_ += allowed;
        return distances;
    }

    // A child: a few controls moved, each by a normal step of the hill's size.
    PanelSnapshot changed(const PanelSnapshot& parent, double step)
    {
        PanelSnapshot child = parent;
        std::size_t count = 1;
        while (count < free_.size() && draws_.uniform() < 0.5)
            ++count;
        for (std::size_t n = 0; n < count; ++n) {
            const ControlSpec& control = *free_[draws_.below(free_.size())];
            if (control.kind == ControlKind::ComboBox) {
                const std::size_t items = control.items.size();
                const int now = itemIndex(control.items, textOf(child, control));
                const std::size_t other = (static_cast<std::size_t>(std::max(now, 0)) + 1 + draws_.below(items - 1)) % items;
                textOf(child, control) = std::string(control.items[other]);
                continue;
            }
            const int range = control.max - control.min;
            long move = std::lround(draws_.normal() * step * range);
            if (move == 0)
                move = draws_.uniform() < 0.5 ? -1 : 1;
            const long moved = std::clamp<long>(numberOf(child, control) + move, control.min, control.max);
            numberOf(child, control) = static_cast<std::int16_t>(moved);
        }
        return child;
    }

    // One round: each hill's children heard together; a hill moves to its
    // best child when that is nearer, and its step grows, else it shrinks.
    bool climbOnce()
    {
        std::vector<PanelSnapshot> children;
        for (const Hill& hill : hills_) {
            for (std::size_t c = 0; c < kChildren; ++c) {
                if (!std::isfinite(hill.distance) && c == 0) {
                    children.push_back(hill.parent);  // a hill started again: its start is heard too
                    continue;
                }
                PanelSnapshot base = hill.parent;
                if (hills_.size() > 1 && draws_.uniform() < kCrossShare) {
                    const Hill& other = hills_[draws_.below(hills_.size())];
                    base = fromStart(crossedPanel(base, other.parent, [](const ControlSpec&) { return false; },
                                                  [this] { return draws_.uniform(); }));
                }
                children.push_back(changed(base, hill.step));
            }
        }
        const std::vector<double> distances = heard(children);
        const double bestBefore = bestDistance();
        for (std::size_t h = 0; h < hills_.size(); ++h) {
            Hill& hill = hills_[h];
            const auto first = distances.begin() + static_cast<std::ptrdiff_t>(h * kChildren);
            const auto nearest = std::min_element(first, first + kChildren);
            if (*nearest < hill.distance) {
                hill.parent = children[static_cast<std::size_t>(nearest - distances.begin())];
                hill.distance = *nearest;
                hill.step = std::min(kLargestStep, hill.step * 1.25);
                hill.staleRounds = 0;
                keep(hill);
            } else {
                hill.step = std::max(kSmallestStep, hill.step * 0.92);
                ++hill.staleRounds;
            }
        }
        leaveStaleOrCrowdedHills();
        return bestDistance() < bestBefore;
    }

    // A hill that stopped rising, or that climbs what a nearer hill climbs,
    // starts again from a start not tried yet, or a random voice.
    void leaveStaleOrCrowdedHills()
    {
        for (std::size_t h = 0; h < hills_.size(); ++h) {
            Hill& hill = hills_[h];
            const bool crowded = std::ranges::any_of(hills_, [&](const Hill& other) {
                return &other != &hill && other.distance <= hill.distance && alike(other.parent, hill.parent);
            });
            if (hill.staleRounds < kStaleRounds && !crowded)
                continue;
            PanelSnapshot start;
            if (!unused_.empty() && draws_.uniform() < 0.5) {
                start = unused_.front();
                unused_.erase(unused_.begin());
            } else {
                start = randomVoice();
            }
            hill = {start, kUnheard, kFirstStep, 0, nextHillId_++};
        }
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
        auto [place, added] = summits_.try_emplace(hill.id, Candidate{hill.parent, hill.distance});
        if (!added && hill.distance < place->second.distance)
            place->second = {hill.parent, hill.distance};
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
    std::vector<PanelSnapshot> unused_;
    std::map<std::size_t, Candidate> summits_;  // each hill's best, by the hill's id
    std::size_t nextHillId_ = 0;
    std::size_t renders_ = 0;
};

}  // namespace

std::vector<float> renderLikeTarget(const PanelSnapshot& panel, const MatchTarget& target)
{
    return synth::renderNote(synth::synthVoiceFromPanel(panel),
                             {.note = target.note,
                              .velocity = 127,
                              .holdSeconds = target.holdSeconds,
                              .tailSeconds = std::max(0.0, target.lengthSeconds - target.holdSeconds),
                              .sampleRate = kMatchRate});
}

double distanceOf(const PanelSnapshot& panel, const MatchTarget& target, const SoundMeasure& measure)
{
    return measure.distanceTo(renderLikeTarget(panel, target));
}

std::vector<Candidate> searchVoices(const MatchTarget& target, const SearchSettings& settings,
                                    const std::function<void(const SearchProgress&)>& report,
                                    const std::atomic<bool>* cancel)
{
    Search search(target, settings, cancel);
    return search.run(report);
}

}  // namespace velmora::match
