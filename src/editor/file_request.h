#pragma once

#include <functional>
#include <optional>

#include <QString>

namespace velmora {

// What a command asks of the file chooser.
struct FileDialogRequest {
    enum Action { Open = 1, Save = 2 };
    Action action;
    QString title;
};

// Answers a request with the chosen file's full path, or nothing when the user cancels.
using FileChooser = std::function<std::optional<QString>(const FileDialogRequest&)>;

}  // namespace velmora
