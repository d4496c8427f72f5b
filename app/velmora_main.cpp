#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include <QApplication>
#include <QIcon>
#include <QSettings>

#include "display_check.h"
#include "editor_arguments.h"
#include "midi/rtmidi_backend.h"
#include "ui/main_window.h"
#include "ui/shell.h"

namespace {

// Help and version need no window, so they answer before a display is looked for.
// Returns the exit status when one of them was asked for.
std::optional<int> answeredWithoutWindow(const std::vector<std::string>& args)
{
    using Request = velmora::EditorArguments::Request;
    switch (velmora::parseEditorArguments(args).request) {
    case Request::Help:
        std::fputs(velmora::editorHelp().c_str(), stdout);
        return 0;
    case Request::Version:
        std::fputs(velmora::editorVersion().c_str(), stdout);
        return 0;
    case Request::Run:
        break;
    }
    return std::nullopt;
}

// The arguments the toolkit left once it took its own options, after the program's name.
std::vector<std::string> argumentsLeftByQt()
{
    std::vector<std::string> args;
    const QStringList all = QApplication::arguments();
    for (qsizetype i = 1; i < all.size(); ++i)
        args.push_back(all[i].toStdString());
    return args;
}

}  // namespace

int main(int argc, char* argv[])
{
    if (const auto status = answeredWithoutWindow(std::vector<std::string>(argv + 1, argv + argc)))
        return *status;
    // An option the editor does not know is said as such, display or none.
    const std::vector<std::string> raw(argv + 1, argv + argc);
    if (const auto unknown = velmora::parseEditorArguments(velmora::withoutToolkitOptions(raw)).unknownOption) {
        std::fprintf(stderr, "velmora: unknown option \"%s\" (see velmora --help)\n", unknown->c_str());
        return 2;
    }
    if (const auto problem = velmora::missingDisplay()) {
        std::fprintf(stderr, "velmora: %s\n", problem->c_str());
        return 1;
    }
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("VELMORA"));
    const velmora::EditorArguments arguments = velmora::parseEditorArguments(argumentsLeftByQt());
    if (arguments.unknownOption) {
        std::fprintf(stderr, "velmora: unknown option \"%s\" (see velmora --help)\n", arguments.unknownOption->c_str());
        return 2;
    }

    QApplication::setOrganizationName(QStringLiteral("VELMORA"));
    QGuiApplication::setDesktopFileName(QStringLiteral("example.velmora.Velmora"));
    QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("velmora"), QIcon(QStringLiteral(":/velmora.png"))));

    velmora::MainWindow form({.midiBackend = std::make_shared<velmora::midi::RtMidiBackend>(),
                           .settings = std::make_shared<QSettings>(),
                           .collectionPath = QString()});
    // "E X I T" and closing the window end the run at once.
    QObject::connect(&form.shell(), &velmora::Shell::runEnded, &application, &QApplication::quit,
                     Qt::QueuedConnection);
    form.startUp();
    if (form.restoreKeptGeometry())
        form.show();
    else
        form.showMaximized();
    QStringList files;
    for (const std::string& file : arguments.files)
        files << QString::fromStdString(file);
    form.openFiles(files);
    return QApplication::exec();
}
