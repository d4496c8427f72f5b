#pragma once

#include <optional>
#include <string>

#include <QItemSelectionModel>
#include <QObject>

#include "edit_history.h"
#include "file_request.h"
#include "library_model.h"

namespace velmora {

namespace midi {
class MidiInput;
}

// The message library and what is done with it: the entries and which one
// is selected (the one every command acts on), the text last built or shown
// (the message view), .syx files in and out, and receiving from the MIDI
// input. Results are said as status lines, messages and refusals, for the
// window to show.
class Librarian : public QObject {
    Q_OBJECT

public:
    Librarian(midi::MidiInput& input, FileChooser chooseFile, QObject* parent = nullptr);

    LibraryModel& model() { return model_; }
    const LibraryModel& model() const { return model_; }
    QItemSelectionModel& selection() { return selection_; }

    // The selected entry, or -1.
    int selected() const;
    // Selects an entry (-1, or a row with no entry, selects none).
    void select(int row);

    LibraryState state() const;
    void restore(const LibraryState& state);

    // Adds an entry; refused, with a status line saying so, when the library is full.
    std::optional<int> append(const QString& line, std::string text);
    void clear();

    // The message view: never shown, it holds the text of the message last
    // built or shown, and each write of it is stored in the selected entry.
    // False when no entry is selected to store it in.
    bool writeMessage(std::string text);
    const std::string& messageText() const { return messageText_; }
    // Sets the view without storing it (the entry holds the text already).
    void showMessageText(std::string text) { messageText_ = std::move(text); }

    // "Open SysEx": asks for a file and opens it; one open at a time.
    void openSysex();
    // Opens one file as an entry and selects it. A file of voice dumps that
    // is too large for one entry (a bank of voices) gives an entry for each
    // voice dump, in order, the first of them selected; its other messages
    // are skipped and counted on the status line.
    void openFile(const QString& path);

    // A voice bank file is read up to this size; larger ones are refused as before.
    static constexpr std::size_t kLargestVoiceBankFile = std::size_t{1} << 20;
    // "Save SysEx": the selected entry to a file the user names.
    void saveSysex();

    // Receiving: the input started, stopped, and what waits taken into entries.
    void startReceiving();
    void stopReceiving();
    void takeReceived();
    // The progress text of receiving: " Receiving data..." and a "...." a message.
    const QString& receiveStatus() const { return receiveStatus_; }

signals:
    void status(const QString& text);
    // Something the user must read and acknowledge.
    void message(const QString& text);
    // A file too large to be one message: the entry it made is shown while the
    // notice is up, then taken away again.
    void fileRefused();
    // A message received and stored in `row`.
    void received(const QByteArray& bytes, const QString& line);

private:
    bool saidLibraryIsFull();
    // The voice dumps of a bank file as entries; false when it holds none.
    bool openVoiceBank(const QString& path, const std::vector<std::uint8_t>& bytes);

    midi::MidiInput& input_;
    FileChooser chooseFile_;
    LibraryModel model_;
    QItemSelectionModel selection_;
    std::string messageText_ = "SysEx View\n";
    QString receiveStatus_;
    bool waitingForData_ = false;
    bool openingFile_ = false;
};

}  // namespace velmora
