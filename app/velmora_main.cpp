#include <cstdio>

#include <QApplication>

#include "display_check.h"
#include "midi/rtmidi_backend.h"
#include "ui/pss_form.h"
#include "ui/shell.h"

int main(int argc, char* argv[])
{
    if (const auto problem = velmora::missingDisplay()) {
        std::fprintf(stderr, "velmora: %s\n", problem->c_str());
        return 1;
    }
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("VELMORA"));

    velmora::PSSForm form({.midiBackend = std::make_shared<velmora::midi::RtMidiBackend>()});
    // "E X I T" and closing the window end the run at once.
    QObject::connect(&form.shell(), &velmora::Shell::runEnded, &application, &QApplication::quit,
                     Qt::QueuedConnection);
    form.startUp();
    form.showMaximized();
    return QApplication::exec();
}
