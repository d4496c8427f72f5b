#pragma once

#include <functional>
#include <optional>

#include <QString>

class QWidget;

namespace velmora {

// What a command asks of the file dialog.
struct FileDialogRequest {
    enum Action { Open = 1, Save = 2 };
    Action action;
    QString title;
};

// The platform's file dialog for .syx files. It returns the chosen file's
// full path, or nothing when the user cancels. Tests answer it through
// setChooser instead of showing a dialog.
class FileDialog {
public:
    using Chooser = std::function<std::optional<QString>(const FileDialogRequest&)>;

    explicit FileDialog(QWidget* owner);

    std::optional<QString> ask(const FileDialogRequest& request) const;
    void setChooser(Chooser chooser) { chooser_ = std::move(chooser); }

private:
    std::optional<QString> askThePlatform(const FileDialogRequest& request) const;

    QWidget* owner_;
    Chooser chooser_;
};

}  // namespace velmora
