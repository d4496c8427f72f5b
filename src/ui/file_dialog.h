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
// full path, or nothing when the user cancels. A chooser given in its place
// (tests give one) answers instead of a dialog.
class FileDialog {
public:
    using Chooser = std::function<std::optional<QString>(const FileDialogRequest&)>;

    FileDialog(QWidget* owner, Chooser chooser);

    std::optional<QString> ask(const FileDialogRequest& request) const;

private:
    std::optional<QString> askThePlatform(const FileDialogRequest& request) const;

    QWidget* owner_;
    Chooser chooser_;
};

}  // namespace velmora
