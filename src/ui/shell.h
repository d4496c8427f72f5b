#pragma once

#include <chrono>

#include <QObject>
#include <QPointer>
#include <QStringList>

#include "editor/kept_choices.h"
#include "setup_window.h"

class QTimer;

class QWidget;

namespace velmora {

class AboutWindow;
class SetupWindow;
class PortControl;

// The program's shell around the main window: start-up, "SETUP", "ABOUT",
// "E X I T" and closing the window.
class Shell : public QObject {
    Q_OBJECT

public:
    // How often devices missing since the last run (or gone since) are looked for.
    static constexpr std::chrono::milliseconds kDeviceWatchInterval{2000};

    // `kept` keeps the devices chosen in SETUP for the next run; null keeps nothing.
    Shell(QWidget& form, PortControl& ports, KeptChoices* kept = nullptr,
          std::chrono::milliseconds deviceWatch = kDeviceWatchInterval);
    ~Shell() override;

    SetupWindow* setupWindow() const;  // nothing while unloaded
    AboutWindow* aboutWindow() const { return AboutFrm_; }

    // Centres the main window, then shows About and the setup window, each
    // modally; the ports are open when it returns.
    void startUp();
    // A loaded setup window shows its earlier lists and reopens nothing until
    // "Ok"; an unloaded one loads anew, listing the devices and opening the ports.
    void showSetup();
    void showAbout();
    // "E X I T": closes the ports whatever their states and ends the run at once.
    void exitNow();
    // Closing the main window: stops the input if it is started, closes it if
    // it is open, closes the output, and ends the run.
    void closeMainWindow();
    // The output's device went away: it is reopened once a device of that name is back.
    void watchForOutput(const QString& name);

signals:
    // The run is over: the program ends at once.
    void runEnded();
    // A setup window was loaded, its device lists filled; it shows next.
    void setupLoaded(SetupWindow& setup);
    // What became of a device remembered from an earlier run, in a line for the status line.
    void deviceNews(const QString& text);
    // The output is about to be reopened, and has been: by SETUP, or by itself
    // (`byItself`) when a device it waited for came back.
    void outputChanging();
    void outputChanged(bool byItself);

private:
    RememberedDevices remembered() const;
    void remember(const RememberedDevices& devices);
    void reconnectWhenBack();
    void reopenOutput(int device);
    void stopWatching();

    QWidget& form_;
    PortControl& ports_;
    KeptChoices* kept_;
    // Devices watched for: remembered ones not there at start-up, an output gone since.
    QString missingInput_;
    QString missingOutput_;
    QTimer* watch_ = nullptr;
    QPointer<SetupWindow> PSSset_;
    AboutWindow* AboutFrm_ = nullptr;
};

}  // namespace velmora
