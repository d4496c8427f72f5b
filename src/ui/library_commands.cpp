// The main window's commands on the library: building a message from the
// panel, storing and decoding entries, and .syx files.

#include <QFileInfo>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScopedValueRollback>

#include "core/pack.h"
#include "library/file_replace.h"
#include "library/hex_text.h"
#include "library/syx_file.h"
#include "library_model.h"
#include "notices.h"
#include "pss_form.h"

namespace velmora {
void PSSForm::editorToMessage()
{
    try {
        const int checksum = packVoice(panel_.snapshot(), voiceBuffer_);
        checksumm->setText(QStringLiteral("CheckSumm = ") + QString::number(checksum));
        writeMessageView(dumpHexText(voiceBuffer_));
        panelEdited_ = false;
        setStatus(QStringLiteral("Copyed to message..."));
    } catch (const std::exception&) {
        errRandom().showModally();
    }
}

// The view is written in one go, and that one write is stored exactly once,
// whether or not the text differs from what the view held.
void PSSForm::writeMessageView(const std::string& text)
{
    {
        const QSignalBlocker quiet(TextSysex);
        TextSysex->setPlainText(QString::fromStdString(text));
    }
    storeMessageView();
}

// With no entry selected there is nowhere to store the view: the user is told.
void PSSForm::storeMessageView()
{
    const int row = selectedEntry();
    if (row < 0) {
        errRandom().showModelessly();
        return;
    }
    library_->setText(row, TextSysex->toPlainText().toStdString());
}

void PSSForm::clearList()
{
    library_->clear();
    setStatus(QStringLiteral("List cleared..."));
}

// Decoding an entry over edits not yet packed is one step of the history,
// and the status line says how to get the edits back.
void PSSForm::entryClicked(int row)
{
    recordChange(QStringLiteral("Decode entry"), [this, row] {
        const bool editsReplaced = panelEdited_;
        const std::string text = library_->text(row);
        writeMessageView(text);
        if (text.size() > kLongestDecodableText) {
            refuseDecode(QStringLiteral(" from listSysEx click "));
            return;
        }
        messageToEditor();
        if (editsReplaced)
            setStatus(QStringLiteral(" Edits replaced: Ctrl+Z undoes"));
    });
}

void PSSForm::refuseDecode(const QString& place)
{
    errDialog().setCallerText(place);
    errDialog().showModally();
}

void PSSForm::messageToEditor()
{
    const int row = selectedEntry();
    const std::string text = row >= 0 ? library_->text(row) : std::string();
    // A text over 200 characters cannot be a voice dump; the entry being
    // decoded is the one that is checked.
    if (text.size() > kLongestLibraryText) {
        refuseDecode(QStringLiteral(" from copy to editor "));
        return;
    }
    decodeOntoPanel(text);
}

// The decoding itself, for an entry or a voice from the collection alike.
void PSSForm::decodeOntoPanel(const std::string& text)
{
    const DecodedVoice decoded = decodeLibraryText(text, tokenBuffer_, voiceBuffer_);
    panel_.apply(decoded.panel);
    checksumm->setText(QStringLiteral("CheckSumm = ") + QString::number(decoded.checksum));
    rememberReferenceVoice();
    refreshInspector();
}

// Nothing to save is said before any file is asked for. The old file is
// replaced only once the new one is whole on the disk, so a failed save (a
// full disk, say) leaves it as it was and tells why.
void PSSForm::saveSysex()
{
    setStatus(QStringLiteral(" Saving data..."));
    LblInQueue->repaint();

    const int row = selectedEntry();
    const std::vector<std::uint8_t> bytes = row >= 0 ? syxBytesToSave(library_->text(row)) : std::vector<std::uint8_t>{};
    if (bytes.empty()) {
        setStatus(row < 0 ? QStringLiteral(" Nothing saved: no entry chosen") : QStringLiteral(" Nothing saved: entry is empty"));
        return;
    }
    std::optional<QString> path = CMDialog1.ask({FileDialogRequest::Save, QStringLiteral("Save Selected Sysex Message")});
    if (!path) {
        setStatus(QStringLiteral(" Save cancelled"));
        return;
    }
    if (QFileInfo(*path).suffix().isEmpty())
        *path += QStringLiteral(".syx");

    const std::string_view contents(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (const std::optional<std::string> failure = replaceFile(path->toStdString(), contents)) {
        setStatus(QStringLiteral(" Save failed"));
        showMessage(QStringLiteral("Could not save %1%2").arg(*path, QString::fromStdString(*failure)));
        return;
    }
    setStatus(QStringLiteral(" Sysex Data Saved!"));
}

void PSSForm::openSysex()
{
    // A notice's follow-up can ask for a file while the dialog is open; one open at a time.
    if (openingFile_)
        return;
    const QScopedValueRollback<bool> opening(openingFile_, true);

    if (saidLibraryIsFull())
        return;
    const std::optional<QString> path =
        CMDialog1.ask({FileDialogRequest::Open, QStringLiteral("Load System Exclusive File")});
    if (path)
        openSysexFile(*path);
}

bool PSSForm::saidLibraryIsFull()
{
    if (!library_->full())
        return false;
    showMessage(QStringLiteral("The library is full (%1 messages). Clear List to make room before opening a file.")
                    .arg(LibraryModel::kCapacity));
    return true;
}

void PSSForm::openFiles(const QStringList& paths)
{
    for (const QString& path : paths)
        recordChange(QStringLiteral("Open SysEx"), [this, &path] { openSysexFile(path); });
}

void PSSForm::openSysexFile(const QString& path)
{
    if (saidLibraryIsFull())
        return;
    // A device, a pipe or a folder is refused, and no file is read past what could load.
    const SyxRead read = readSyxFile(path.toStdString());
    if (read.refusal) {
        showMessage(QString::fromStdString(*read.refusal));
        return;
    }
    if (read.tooLarge) {
        refuseLoadedFile();
        return;
    }

    std::string text = BytesToHexText(read.bytes);
    const std::size_t length = text.size();
    const std::optional<int> index =
        appendEntry(QString::fromStdString(loadedEntryLine(path.toStdString(), length)), std::move(text));
    if (!index)
        return;
    if (length > kLongestLibraryText) {
        // The entry stays in view while the notice is up, then goes again.
        refuseLoadedFile();
        library_->removeLast();
        return;
    }
    // The user sees the voice just opened.
    selectEntry(*index);
}

void PSSForm::refuseLoadedFile()
{
    errDialog().setCallerText(QStringLiteral("from OPEN"));
    errDialog().showModally();
}

}  // namespace velmora
