#include "edit_history.h"

#include <utility>

namespace velmora {

void EditHistory::push(EditStep step)
{
    steps_.resize(index_);  // what was undone cannot be redone after a new step
    const bool merges = mergeOpen_ && step.mergeKey >= 0 && !steps_.empty() && steps_.back().mergeKey == step.mergeKey;
    if (merges) {
        EditStep& last = steps_.back();
        last.voiceAfter = std::move(step.voiceAfter);
        if (step.libraryAfter) {
            if (!last.libraryBefore)
                last.libraryBefore = std::move(step.libraryBefore);
            last.libraryAfter = std::move(step.libraryAfter);
        }
    } else {
        steps_.push_back(std::move(step));
        if (count() > kLimit)
            steps_.erase(steps_.begin());
    }
    index_ = count();
    mergeOpen_ = true;
}

void EditHistory::clear()
{
    steps_.clear();
    index_ = 0;
    mergeOpen_ = false;
}

const EditStep* EditHistory::stepBack()
{
    if (!canUndo())
        return nullptr;
    mergeOpen_ = false;
    return &steps_[--index_];
}

const EditStep* EditHistory::stepForward()
{
    if (!canRedo())
        return nullptr;
    mergeOpen_ = false;
    return &steps_[index_++];
}

}  // namespace velmora
