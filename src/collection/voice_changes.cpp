/*
 * Keeps each removal or marking of voices as a step in an undo history, but only after the
 * collection has accepted it, so that undo and redo can play it again. A removal step holds ids
 * alone, and moving it flips the removed flag through remove and restore. A marking step also
 * holds each voice's marks from before, read one by one before the change is applied. A change the
 * collection refuses with a CollectionError is returned as its message and is never pushed; in a
 * marking, the marks already changed are set back first.
 */
#include "voice_changes.h"

#include <algorithm>

#include "voice_collection.h"

namespace velmora {

std::optional<QString> VoiceChanges::remove(const QList<qint64>& ids, const QString& what)
{
    // An empty selection makes no step, so the history never holds one that would change nothing.
    if (ids.isEmpty())
        return std::nullopt;
    try {
        collection_.remove(ids);
    } catch (const CollectionError& error) {
        return QString::fromUtf8(error.what());
    }
    steps_.push({what, ids});
    return std::nullopt;
}

VoiceMarks VoiceChanges::marksOf(qint64 id) const
{
    const std::optional<VoiceRow> row = collection_.row(id);
    // A voice the collection does not list, removed or gone, reads as the default marks: rating 0,
    // no star, not hidden.
    return row ? VoiceMarks{row->rating, row->favourite, row->hidden} : VoiceMarks{};
}

bool VoiceChanges::allMarked(const QList<qint64>& ids, bool VoiceMarks::*mark) const
{
    try {
        return !ids.isEmpty() && std::ranges::all_of(ids, [&](qint64 id) { return marksOf(id).*mark; });
    } catch (const CollectionError&) {
        return false;  // what cannot be read is marked anew
    }
}

void VoiceChanges::setMarks(qint64 id, const VoiceMarks& marks)
{
    // All three marks are written, whatever the change named, so an undo puts back the whole of
    // the earlier state.
    collection_.setRating(id, marks.rating);
    collection_.setFavourite(id, marks.favourite);
    collection_.setHidden({id}, marks.hidden);
}

void VoiceChanges::apply(const QList<qint64>& ids, const MarksChange& change)
{
    for (const qint64 id : ids) {
        if (change.rating)
            collection_.setRating(id, *change.rating);
        if (change.favourite)
            collection_.setFavourite(id, *change.favourite);
    }
    // Hiding is set for all the ids at once, not voice by voice as the other two marks are.
    if (change.hidden)
        collection_.setHidden(ids, *change.hidden);
}

std::optional<QString> VoiceChanges::mark(const QList<qint64>& ids, const MarksChange& change, const QString& what)
{
    if (ids.isEmpty())
        return std::nullopt;
    Step step{what, ids, change};
    try {
        for (const qint64 id : ids)
            step.before.push_back(marksOf(id));
        apply(ids, change);
    } catch (const CollectionError& error) {
        // What was changed before the failure goes back as it was.
        try {
            // Only the voices whose marks were read go back; if reading failed at the third voice,
            // the first two are set to the marks they already had.
            for (qsizetype voice = 0; voice < static_cast<qsizetype>(step.before.size()); ++voice)
                setMarks(ids[voice], step.before[static_cast<std::size_t>(voice)]);
        } catch (const CollectionError&) {
            // The file refuses every change now: nothing more can be done here.
        }
        return QString::fromUtf8(error.what());
    }
    steps_.push(std::move(step));
    return std::nullopt;
}

std::optional<QString> VoiceChanges::undo()
{
    return move(false);
}

std::optional<QString> VoiceChanges::redo()
{
    return move(true);
}

// A step taken back or again; one the file refuses leaves the history where it was.
std::optional<QString> VoiceChanges::move(bool forward)
{
    // A null step means there is nothing to undo or redo, which is not a failure.
    const Step* step = forward ? steps_.stepForward() : steps_.stepBack();
    if (!step)
        return std::nullopt;
    try {
        // A marking goes forward by applying its change again and back by writing each voice's
        // saved marks; a removal goes forward by removing and back by restoring.
        if (step->change && forward)
            apply(step->ids, *step->change);
        else if (step->change)
            for (qsizetype voice = 0; voice < step->ids.size(); ++voice)
                setMarks(step->ids[voice], step->before[static_cast<std::size_t>(voice)]);
        else if (forward)
            collection_.remove(step->ids);
        else
            collection_.restore(step->ids);
    } catch (const CollectionError& error) {
        forward ? steps_.stepBack() : steps_.stepForward();
        return QString::fromUtf8(error.what());
    }
    return std::nullopt;
}

}  // namespace velmora
