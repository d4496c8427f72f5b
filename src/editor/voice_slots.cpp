/*
 * Keeps five optional voices with undoable steps. Each edit copies the array, changes the copy,
 * and hands it to `change`. `change` drops edits that alter nothing; otherwise it records the
 * before and after arrays as one step and emits `changed`. Received voice dumps go to the slot
 * their bank byte names, and dropped files are read and split into named voices.
 */
#include "voice_slots.h"

#include <algorithm>
#include <utility>

#include <QFileInfo>

#include "collection/set_files.h"
#include "core/dump_framing.h"
#include "library/syx_file.h"
#include "collection/dump_identity.h"
#include "midi/byte_views.h"

namespace velmora {

namespace {

bool isVoiceDump(const QByteArray& bytes)
{
    return isFramedVoiceDump(asPlainBytes(bytes));
}

QString slotName(int slot)
{
    // Names count from 1: slot 0 is shown as "slot 1".
    return QStringLiteral("slot %1").arg(slot + 1);
}

}  // namespace

VoiceSlots::VoiceSlots(QObject* parent) : QObject(parent)
{
}

int VoiceSlots::filled() const
{
    return static_cast<int>(std::count_if(slots_.begin(), slots_.end(), [](const auto& slot) { return slot.has_value(); }));
}

std::optional<int> VoiceSlots::slotOfBank(const QByteArray& dump)
{
    if (!isVoiceDump(dump))
        return std::nullopt;
    // Bank bytes 1 to 5 map to slots 0 to 4 (bank 3 is slot 2); any other bank has no slot.
    const int bank = bankOf(dump);
    if (bank < 1 || bank > kSlots)
        return std::nullopt;
    return bank - 1;
}

bool VoiceSlots::change(const Voices& after, const QString& what)
{
    if (after == slots_)
        return false;
    // `std::exchange` installs `after` and hands the old array to the step as its `before`.
    steps_.push({what, std::exchange(slots_, after), after});
    emit changed();
    return true;
}

bool VoiceSlots::put(int slot, const SlotVoice& voice)
{
    if (!isVoiceDump(voice.dump))
        return false;
    Voices after = slots_;
    // `std::array::at` throws std::out_of_range for a slot outside 0 to 4.
    after.at(static_cast<std::size_t>(slot)) = voice;
    return change(after, QStringLiteral("Fill %1").arg(slotName(slot)));
}

bool VoiceSlots::clear(int slot)
{
    Voices after = slots_;
    after.at(static_cast<std::size_t>(slot)).reset();
    return change(after, QStringLiteral("Empty %1").arg(slotName(slot)));
}

bool VoiceSlots::swap(int a, int b)
{
    Voices after = slots_;
    // Swapping a slot with itself leaves the array equal, so no step is made.
    std::swap(after.at(static_cast<std::size_t>(a)), after.at(static_cast<std::size_t>(b)));
    return change(after, QStringLiteral("Swap %1 and %2").arg(slotName(a), slotName(b)));
}

bool VoiceSlots::move(int from, int to)
{
    Voices after = slots_;
    const auto first = after.begin();
    // From 1 to 3: rotating slots 1..3 sends slot 1 to 3, and slots 2 and 3 move down one. From 3
    // to 1 goes the other way; from equal to is a no-op.
    if (from < to)
        std::rotate(first + from, first + from + 1, first + to + 1);
    else
        std::rotate(first + to, first + from, first + from + 1);
    return change(after, QStringLiteral("Move %1 to %2").arg(slotName(from), slotName(to)));
}

bool VoiceSlots::putAll(const Voices& voices, const QString& what)
{
    // Every voice is checked before anything changes, so one bad dump rejects the whole set.
    for (const auto& voice : voices)
        if (voice && !isVoiceDump(voice->dump))
            return false;
    return change(voices, what);
}

bool VoiceSlots::takeReceived(const QByteArray& message)
{
    const std::optional<int> slot = slotOfBank(message);
    if (!slot)
        return false;
    Voices after = slots_;
    after.at(static_cast<std::size_t>(*slot)) = SlotVoice{message, QStringLiteral("received")};
    return change(after, QStringLiteral("Receive into %1").arg(slotName(*slot)));
}

std::vector<SlotVoice> VoiceSlots::voicesOfFiles(const QStringList& paths)
{
    std::vector<SlotVoice> voices;
    for (const QString& path : paths) {
        // The one reader of .syx files: what is no regular file is never opened for reading.
        const SyxRead read = readSyxFile(path.toStdString(), kLargestSetFile);
        // Refused or oversized files are skipped without a word; the other paths are still read.
        if (read.refusal || read.tooLarge)
            continue;
        const std::vector<QByteArray> dumps = voiceDumpsIn(read.bytes);
        const QString base = QFileInfo(path).completeBaseName();
        for (std::size_t i = 0; i < dumps.size(); ++i)
            voices.push_back({dumps[i], dumps.size() == 1 ? base : QStringLiteral("%1 #%2").arg(base).arg(i + 1)});
    }
    return voices;
}

void VoiceSlots::setFillsFromReceived(bool on)
{
    // The signal fires only when the setting actually flips.
    if (std::exchange(fillsFromReceived_, on) != on)
        emit fillsFromReceivedChanged(on);
}

void VoiceSlots::received(const QByteArray& message)
{
    if (!fillsFromReceived_)
        return;
    // The slot is looked up here only to name it in the signal; nothing is emitted when
    // `takeReceived` changed nothing.
    if (const std::optional<int> slot = slotOfBank(message); slot && takeReceived(message))
        emit receivedInto(*slot);
}

void VoiceSlots::undo()
{
    // A null step means there is nothing to undo; restoring the snapshot records no new step.
    if (const Step* step = steps_.stepBack()) {
        slots_ = step->before;
        emit changed();
    }
}

void VoiceSlots::redo()
{
    if (const Step* step = steps_.stepForward()) {
        slots_ = step->after;
        emit changed();
    }
}

}  // namespace velmora
