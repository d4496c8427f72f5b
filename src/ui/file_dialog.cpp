#include "file_dialog.h"

#include <QFileDialog>
#include <QFileInfo>

namespace velmora {

FileDialog::FileDialog(QWidget* owner, Chooser chooser, KeptChoices* kept)
    : owner_(owner), chooser_(std::move(chooser)), kept_(kept)
{
}

std::optional<QString> FileDialog::ask(const FileDialogRequest& request) const
{
    return chooser_ ? chooser_(request) : askThePlatform(request);
}

std::optional<QString> FileDialog::askThePlatform(const FileDialogRequest& request) const
{
    QFileDialog dialog(owner_, request.title);
    dialog.setObjectName(QStringLiteral("CMDialog1"));
    // One file type, listed as "(*.syx) Sysex ": every file whose name matches *.syx.
    dialog.setNameFilter(QStringLiteral("(*.syx) Sysex  (*.syx)"));
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    if (request.action == FileDialogRequest::Save) {
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);  // the dialog asks before replacing a file
    } else {
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(QFileDialog::ExistingFile);
    }
    // The dialog opens where the user last chose a file, in this run or an earlier one.
    if (kept_ && !kept_->value().lastFolder.isEmpty())
        dialog.setDirectory(kept_->value().lastFolder);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    const QString chosen = dialog.selectedFiles().constFirst();
    if (kept_)
        kept_->change([&chosen](Choices& choices) { choices.lastFolder = QFileInfo(chosen).absolutePath(); });
    return chosen;
}

}  // namespace velmora
