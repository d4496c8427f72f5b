#pragma once

#include <functional>
#include <optional>

#include <QString>

class QSettings;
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

    // `settings` keeps the folder of the last file chosen; null keeps nothing.
    FileDialog(QWidget* owner, Chooser chooser, QSettings* settings = nullptr);

    std::optional<QString> ask(const FileDialogRequest& request) const;

private:
    std::optional<QString> askThePlatform(const FileDialogRequest& request) const;

    QWidget* owner_;
    Chooser chooser_;
    QSettings* settings_;
};

}  // namespace velmora
