#include "librarian.h"

#include <QFileInfo>
#include <QScopedValueRollback>

#include "library/file_replace.h"
#include "library/hex_text.h"
#include "library/syx_file.h"
#include "library/syx_messages.h"
#include "midi/byte_views.h"
#include "midi/midi_ports.h"

namespace velmora {
namespace {

const QString kReceivingData = QStringLiteral(" Receiving data...");

}  // namespace

Librarian::Librarian(midi::MidiInput& input, FileChooser chooseFile, QObject* parent)
    : QObject(parent), input_(input), chooseFile_(std::move(chooseFile)), selection_(&model_),
      receiveStatus_(kReceivingData)
{
}

int Librarian::selected() const
{
    const QModelIndexList rows = selection_.selectedRows();
    return rows.isEmpty() ? -1 : rows.constFirst().row();
}

void Librarian::select(int row)
{
    if (row < 0 || row >= model_.count()) {
        selection_.clear();
        return;
    }
    selection_.setCurrentIndex(model_.index(row), QItemSelectionModel::ClearAndSelect);
}

LibraryState Librarian::state() const
{
    return {model_.entries(), selected()};
}

void Librarian::restore(const LibraryState& state)
{
    if (model_.entries() != state.entries)
        model_.restore(state.entries);
    select(state.selected);
}

std::optional<int> Librarian::append(const QString& line, std::string text)
{
    const std::optional<int> row = model_.append(line, std::move(text));
    if (!row)
        emit status(QStringLiteral(" Library full: Clear List first"));
    return row;
}

void Librarian::clear()
{
    model_.clear();
    emit status(QStringLiteral("List cleared..."));
}

bool Librarian::writeMessage(std::string text)
{
    messageText_ = std::move(text);
    const int row = selected();
    if (row < 0)
        return false;
    model_.setText(row, messageText_);
    return true;
}

bool Librarian::saidLibraryIsFull()
{
    if (!model_.full())
        return false;
    emit message(QStringLiteral("The library is full (%1 messages). Clear List to make room before opening a file.")
                     .arg(LibraryModel::kCapacity));
    return true;
}

void Librarian::openSysex()
{
    // A notice's follow-up can ask for a file while the chooser is open; one open at a time.
    if (openingFile_)
        return;
    const QScopedValueRollback<bool> opening(openingFile_, true);
    if (saidLibraryIsFull())
        return;
    if (const std::optional<QString> path =
            chooseFile_({FileDialogRequest::Open, QStringLiteral("Load System Exclusive File")}))
        openFile(*path);
}

void Librarian::openFile(const QString& path)
{
    if (saidLibraryIsFull())
        return;
    // A device, a pipe or a folder is refused, and no file is read past what could load.
    const SyxRead read = readSyxFile(path.toStdString(), kLargestVoiceBankFile);
    if (read.refusal) {
        emit message(QString::fromStdString(*read.refusal));
        return;
    }
    // Too large for one entry: a bank of voices gives an entry each; anything else is refused as ever.
    if (read.bytes.size() > static_cast<std::size_t>(kLargestLoadableFile)) {
        if (read.tooLarge || !openVoiceBank(path, read.bytes))
            emit fileRefused();
        return;
    }
    std::string text = BytesToHexText(read.bytes);
    const std::size_t length = text.size();
    const std::optional<int> row =
        append(QString::fromStdString(loadedEntryLine(path.toStdString(), length)), std::move(text));
    if (!row)
        return;
    if (length > kLongestLibraryText) {
        emit fileRefused();
        model_.removeLast();
        return;
    }
    // The user sees the voice just opened.
    select(*row);
}

bool Librarian::openVoiceBank(const QString& path, const std::vector<std::uint8_t>& bytes)
{
    std::vector<SyxMessage> voices;
    int skipped = 0;
    forEachSyxMessage(bytes, [&](const SyxMessage& message) {
        if (message.kind == SyxMessage::Kind::VoiceDump)
            voices.push_back(message);
        else
            ++skipped;
    });
    if (voices.empty())
        return false;
    std::optional<int> first;
    int opened = 0;
    for (const SyxMessage& voice : voices) {
        if (model_.full())
            break;
        const std::span<const std::uint8_t> dump(bytes.data() + voice.offset, voice.length);
        std::string text = BytesToHexText(dump);
        const std::string line = loadedEntryLine(path.toStdString() + " #" + std::to_string(opened + 1), text.size());
        const std::optional<int> row = append(QString::fromStdString(line), std::move(text));
        if (!row)
            break;
        first = first.value_or(*row);
        ++opened;
    }
    const int dropped = static_cast<int>(voices.size()) - opened;
    QString said = QStringLiteral(" %1 voices opened").arg(opened);
    if (skipped > 0)
        said += QStringLiteral(", %1 other skipped").arg(skipped);
    if (dropped > 0)
        said = QStringLiteral(" Library full: %1 dropped").arg(dropped);
    emit status(said);
    // The user sees the first voice just opened.
    if (first)
        select(*first);
    return true;
}

// Nothing to save is said before any file is asked for. The old file is
// replaced only once the new one is whole on the disk, so a failed save (a
// full disk, say) leaves it as it was and tells why.
void Librarian::saveSysex()
{
    emit status(QStringLiteral(" Saving data..."));
    const int row = selected();
    const std::vector<std::uint8_t> bytes = row >= 0 ? syxBytesToSave(model_.text(row)) : std::vector<std::uint8_t>{};
    if (bytes.empty()) {
        emit status(row < 0 ? QStringLiteral(" Nothing saved: no entry chosen")
                            : QStringLiteral(" Nothing saved: entry is empty"));
        return;
    }
    std::optional<QString> path = chooseFile_({FileDialogRequest::Save, QStringLiteral("Save Selected Sysex Message")});
    if (!path) {
        emit status(QStringLiteral(" Save cancelled"));
        return;
    }
    if (QFileInfo(*path).suffix().isEmpty())
        *path += QStringLiteral(".syx");
    const std::string_view contents(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (const std::optional<std::string> failure = replaceFile(path->toStdString(), contents)) {
        emit status(QStringLiteral(" Save failed"));
        emit message(QStringLiteral("Could not save %1%2").arg(*path, QString::fromStdString(*failure)));
        return;
    }
    emit status(QStringLiteral(" Sysex Data Saved!"));
}

// The status line says waiting only while the input really waits.
void Librarian::startReceiving()
{
    input_.start();
    waitingForData_ = input_.state() == midi::kStarted;
    emit status(waitingForData_ ? QStringLiteral(" Waiting for data...") : QStringLiteral(" Input not open: see SETUP"));
}

void Librarian::stopReceiving()
{
    receiveStatus_ = kReceivingData;
    const bool wasWaiting = input_.state() == midi::kStarted && waitingForData_;
    waitingForData_ = false;
    input_.stop();
    if (wasWaiting)
        emit status(QStringLiteral(" Receiving stopped"));
}

// Everything waiting is taken off the queue in one go, each message a new
// entry. Once the library is full, messages are still taken off, and counted.
void Librarian::takeReceived()
{
    int stored = 0;
    int dropped = 0;
    while (input_.waiting() > 0) {
        const QByteArray bytes = input_.takeMessage();
        if (bytes.isEmpty())
            break;
        if (model_.full()) {
            ++dropped;
            continue;
        }
        waitingForData_ = false;
        receiveStatus_ += QStringLiteral("....");
        emit status(receiveStatus_);
        const QString line = QStringLiteral("Message %1 Length=%2").arg(model_.count()).arg(bytes.size());
        append(line, BytesToHexText(asPlainBytes(bytes)));
        emit received(bytes, line);
        ++stored;
    }
    if (dropped > 0)
        emit status(QStringLiteral(" Library full: %1 dropped").arg(dropped));
    else if (stored > 0)
        emit status(QStringLiteral(" Sysex Data Received!"));
}

}  // namespace velmora
