#include "file_dialog.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QSettings>

namespace velmora {

namespace {
const QString kLastFolderKey = QStringLiteral("files/lastFolder");
}

FileDialog::FileDialog(QWidget* owner, Chooser chooser, QSettings* settings)
    : owner_(owner), chooser_(std::move(chooser)), settings_(settings)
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
    if (settings_ && settings_->contains(kLastFolderKey))
        dialog.setDirectory(settings_->value(kLastFolderKey).toString());
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    const QString chosen = dialog.selectedFiles().constFirst();
    if (settings_)
        settings_->setValue(kLastFolderKey, QFileInfo(chosen).absolutePath());
    return chosen;
}

}  // namespace velmora
