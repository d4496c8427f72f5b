#pragma once

#include <utility>
#include <vector>

namespace velmora {

// The one shape of undo every part uses: a list of value steps, each saying
// what it did (`what`) and holding what undoing and redoing it need, with the
// place that separates what is done from what was undone. A step never holds
// a pointer into the state it changes, only values or ids, so it stays valid
// however the state moves.
//
// A step pushed with the merge key (`mergeKey`, -1 never merges) of the step
// before it joins that step through mergeSteps(last, next), found beside the
// step's type, until something ends the merge (an undo, a redo, endMerge()).
// The oldest steps go once there are more than the limit.
template <typename Step>
class UndoSteps {
public:
    using Text = decltype(Step::what);

    static constexpr int kLimit = 500;

    void push(Step step)
    {
        steps_.resize(static_cast<std::size_t>(index_));  // what was undone cannot be redone after a new step
        if (mergesWithLast(step)) {
            if constexpr (requires(Step& last, Step&& next) { mergeSteps(last, std::move(next)); })
                mergeSteps(steps_.back(), std::move(step));
        } else {
            steps_.push_back(std::move(step));
            if (count() > kLimit)
                steps_.erase(steps_.begin());
        }
        index_ = count();
        mergeOpen_ = true;
    }
    // The next step starts a step of its own, whatever its merge key.
    void endMerge() { mergeOpen_ = false; }
    void clear()
    {
        steps_.clear();
        index_ = 0;
        mergeOpen_ = false;
    }

    int count() const { return static_cast<int>(steps_.size()); }
    // How many steps are done: undo goes back from here, redo forward.
    int index() const { return index_; }
    bool canUndo() const { return index_ > 0; }
    bool canRedo() const { return index_ < count(); }
    Text undoText() const { return canUndo() ? steps_[static_cast<std::size_t>(index_ - 1)].what : Text(); }
    Text redoText() const { return canRedo() ? steps_[static_cast<std::size_t>(index_)].what : Text(); }

    // Moves back or forward one step and returns it; nothing at either end.
    const Step* stepBack()
    {
        if (!canUndo())
            return nullptr;
        mergeOpen_ = false;
        return &steps_[static_cast<std::size_t>(--index_)];
    }
    const Step* stepForward()
    {
        if (!canRedo())
            return nullptr;
        mergeOpen_ = false;
        return &steps_[static_cast<std::size_t>(index_++)];
    }

private:
    bool mergesWithLast(const Step& step) const
    {
        if constexpr (requires { step.mergeKey; })
            return mergeOpen_ && step.mergeKey >= 0 && !steps_.empty() && steps_.back().mergeKey == step.mergeKey;
        return false;
    }

    std::vector<Step> steps_;
    int index_ = 0;
    bool mergeOpen_ = false;
};

}  // namespace velmora
