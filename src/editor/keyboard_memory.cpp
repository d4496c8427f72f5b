/*
 * Records which voice dumps went to or came from the keyboard's user banks. Sends and heard
 * messages both pass through remember, which keeps only framed voice dumps for banks 1 to 5 in
 * waiting_, one per bank. Whatever waits is written whenever the collection is enabled, open and
 * writable, and a CollectionError leaves it waiting for the next try. banks() lays what waits over
 * the collection's own record, and keepAtEnd writes what is left when the run ends.
 */
#include "keyboard_memory.h"

#include "collection/collection_file.h"
#include "collection/dump_identity.h"
#include "core/dump_framing.h"

namespace velmora {

KeyboardMemory::KeyboardMemory(CollectionFile& file, std::function<QString()> outputName,
                               std::function<QString()> inputName, QObject* parent)
    : QObject(parent), file_(file), outputName_(std::move(outputName)), inputName_(std::move(inputName))
{
}

void KeyboardMemory::voiceSent(const QByteArray& dump, const QString& how)
{
    // The port name is asked for at the moment of the send, so it is the output as it is now; with
    // no callback set, the port is empty.
    remember(dump, outputName_ ? outputName_() : QString(), how);
}

void KeyboardMemory::messageReceived(const QByteArray& message)
{
    remember(message, inputName_ ? inputName_() : QString(), QStringLiteral("received"));
}

VoiceCollection* KeyboardMemory::openCollection() const
{
    // Null means nothing can be written now: a disabled, closed or read-only collection all leave
    // entries in waiting_.
    return file_.enabled() && file_.isOpen() && !file_.collection()->readOnly() ? file_.collection() : nullptr;
}

// Memory is a help, not a duty: a collection that cannot keep it (read-only, failing) keeps nothing.
void KeyboardMemory::remember(const QByteArray& dump, const QString& port, const QString& how)
{
    if (!isFramedVoiceDump({reinterpret_cast<const std::uint8_t*>(dump.constData()), static_cast<std::size_t>(dump.size())}))
        return;
    const int bank = bankOf(dump);
    // Only the five user banks are remembered; a dump for any other bank is dropped without
    // emitting changed.
    if (bank < 1 || bank > 5)
        return;
    // The name stays empty until writeWaiting asks the collection. A second dump for the same bank
    // replaces the first one still waiting.
    waiting_[bank] = {bank, dump, QString(), port, how, QDateTime::currentDateTimeUtc()};
    if (VoiceCollection* collection = openCollection())
        writeWaiting(*collection);
    // Emitted even when nothing was written, because banks() shows waiting entries too.
    emit changed();
}

// Each waits with the name the collection gives its sound, once it can be asked.
void KeyboardMemory::writeWaiting(VoiceCollection& collection)
{
    try {
        for (auto& [bank, held] : waiting_) {
            // The name comes from a collection voice with the same sound; with no such voice it is
            // empty.
            const std::optional<qint64> kept = collection.voiceWithSound(held.dump);
            const std::optional<VoiceRow> row = kept ? collection.row(*kept) : std::nullopt;
            held.name = row ? row->name : QString();
            collection.rememberOnKeyboard(held);
        }
        // Cleared only after every entry went through; a throw partway leaves all of them, written
        // ones included, for the next call.
        waiting_.clear();
    } catch (const CollectionError&) {
        // Kept here, and tried again with the next.
    }
}

QList<KeyboardBank> KeyboardMemory::banks()
{
    std::map<int, KeyboardBank> known;
    if (VoiceCollection* collection = openCollection()) {
        writeWaiting(*collection);
        try {
            for (const KeyboardBank& held : collection->keyboardBanks())
                known[held.bank] = held;
        } catch (const CollectionError&) {
            // What waits here is all there is to say.
        }
    }
    // Waiting entries override the collection's entry for the same bank, and the std::map keeps
    // the result in ascending bank order.
    for (const auto& [bank, held] : waiting_)
        known[bank] = held;
    QList<KeyboardBank> banks;
    for (const auto& [bank, held] : known)
        banks.push_back(held);
    return banks;
}

void KeyboardMemory::keepAtEnd(bool keep)
{
    if (waiting_.empty() || !file_.enabled() || !(keep || file_.isOpen()))
        return;
    // Unlike openCollection, isOpen is not checked here, so with keep set a collection file_ hands
    // out while closed is written too; a null or read-only one leaves entries waiting.
    if (VoiceCollection* collection = file_.collection(); collection && !collection->readOnly())
        writeWaiting(*collection);
}

}  // namespace velmora
