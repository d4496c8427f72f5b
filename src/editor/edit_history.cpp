/*
 * Folds a merged step into the one before it: the newest voice after wins, while the first library
 * before changed is kept.
 */
#include "edit_history.h"

#include <utility>

namespace velmora {

void mergeSteps(EditStep& last, EditStep&& next)
{
    last.voiceAfter = std::move(next.voiceAfter);
    if (next.libraryAfter) {
        if (!last.libraryBefore)
            last.libraryBefore = std::move(next.libraryBefore);
        last.libraryAfter = std::move(next.libraryAfter);
    }
}

}  // namespace velmora
