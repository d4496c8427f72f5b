#pragma once

#include <array>
#include <optional>
#include <vector>

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

#include "core/undo_steps.h"

namespace velmora {

// A voice in one of the keyboard's five user-voice slots: its whole dump as
// it came (bank byte and checksum included), its name, and the collection
// voice it is, when it came from the collection.
struct SlotVoice {
    QByteArray dump;
    QString name;
    std::optional<qint64> collectionId{};

    bool operator==(const SlotVoice&) const = default;
};

// The five slots as one set: slot 1 goes to BANK 1 and so on. Every change is
// a step that can be undone, a received voice included.
class VoiceSlots : public QObject {
    Q_OBJECT

public:
    static constexpr int kSlots = 5;
    using Voices = std::array<std::optional<SlotVoice>, kSlots>;

    explicit VoiceSlots(QObject* parent = nullptr);

    const Voices& voices() const { return slots_; }
    const std::optional<SlotVoice>& at(int slot) const { return slots_.at(static_cast<std::size_t>(slot)); }
    int filled() const;

    // Each is one step; false (and no step) when it would change nothing or
    // `voice` is no voice dump.
    bool put(int slot, const SlotVoice& voice);
    bool clear(int slot);
    bool swap(int a, int b);
    // Takes the voice out of `from` and puts it in at `to`, the slots between
    // moving up or down a place.
    bool move(int from, int to);
    bool putAll(const Voices& voices, const QString& what);
    // A voice dump that arrived fills the slot of the bank it names; false for
    // any other message and for a bank no keyboard has.
    bool takeReceived(const QByteArray& message);

    // Whether voice dumps the librarian receives fill their bank's slot (on at first).
    bool fillsFromReceived() const { return fillsFromReceived_; }
    void setFillsFromReceived(bool on);
    // A message the librarian received: taken as takeReceived takes it while fillsFromReceived().
    void received(const QByteArray& message);

    bool canUndo() const { return steps_.canUndo(); }
    bool canRedo() const { return steps_.canRedo(); }
    QString undoText() const { return steps_.undoText(); }
    QString redoText() const { return steps_.redoText(); }
    void undo();
    void redo();

    // The voices of files dropped on a slot, each named after its file (and
    // its place when a file holds several); a file that is no regular file
    // or too large to be a bank of voices gives none.
    static std::vector<SlotVoice> voicesOfFiles(const QStringList& paths);

    // The slot a voice dump names with its bank byte (0 to 4), if any.
    static std::optional<int> slotOfBank(const QByteArray& dump);

signals:
    void changed();
    void fillsFromReceivedChanged(bool on);
    // A received voice went into `slot`.
    void receivedInto(int slot);

private:
    struct Step {
        QString what;
        Voices before;
        Voices after;
    };

    bool change(const Voices& after, const QString& what);

    Voices slots_{};
    UndoSteps<Step> steps_;
    bool fillsFromReceived_ = true;
};

}  // namespace velmora
