#pragma once

#include <functional>
#include <optional>

#include <QString>

#include "editor/file_request.h"
#include "editor/kept_choices.h"

class QWidget;

namespace velmora {

// The platform's file dialog for .syx files. It returns the chosen file's
// full path, or nothing when the user cancels. A chooser given in its place
// (tests give one) answers instead of a dialog.
class FileDialog {
public:
    using Chooser = FileChooser;

    // `kept` keeps the folder of the last file chosen; null keeps nothing.
    FileDialog(QWidget* owner, Chooser chooser, KeptChoices* kept = nullptr);

    std::optional<QString> ask(const FileDialogRequest& request) const;

private:
    std::optional<QString> askThePlatform(const FileDialogRequest& request) const;

    QWidget* owner_;
    Chooser chooser_;
    KeptChoices* kept_;
};

}  // namespace velmora
