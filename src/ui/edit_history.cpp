#include "edit_history.h"

#include <utility>

namespace velmora {

StateStep::StateStep(const QString& what, WindowState before, WindowState after, int mergeKey, Apply apply)
    : QUndoCommand(what), before_(std::move(before)), after_(std::move(after)), mergeKey_(mergeKey),
      apply_(std::move(apply))
{
}

void StateStep::undo()
{
    apply_(before_);
}

// The step is pushed once its change is made, and pushing redoes it: that first time there is nothing to do.
void StateStep::redo()
{
    if (std::exchange(pushing_, false))
        return;
    apply_(after_);
}

bool StateStep::mergeWith(const QUndoCommand* other)
{
    const auto* next = static_cast<const StateStep*>(other);
    if (next->mergeKey_ != mergeKey_ || mergeKey_ < 0)
        return false;
    after_ = next->after_;
    return true;
}

}  // namespace velmora
