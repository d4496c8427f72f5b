#pragma once

#include <QObject>
#include <QPointer>
#include <QStringList>

#include "setup_window.h"

class QSettings;
class QTimer;

class QWidget;

namespace velmora {

class AboutFrm;
class PSSset;
class PortControl;

// The program's shell around the main window: start-up, "SETUP", "ABOUT",
// "E X I T" and closing the window.
class Shell : public QObject {
    Q_OBJECT

public:
    // `settings` keeps the devices chosen in SETUP for the next run; null keeps nothing.
    Shell(QWidget& form, PortControl& ports, QSettings* settings = nullptr);
    ~Shell() override;

    PSSset* setupWindow() const;  // nothing while unloaded
    AboutFrm* aboutWindow() const { return AboutFrm_; }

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

signals:
    // The run is over: the program ends at once.
    void runEnded();
    // A setup window was loaded, its device lists filled; it shows next.
    void setupLoaded(PSSset& setup);
    // What became of a device remembered from an earlier run, in a line for the status line.
    void deviceNews(const QString& text);

private:
    RememberedDevices remembered() const;
    void remember(const RememberedDevices& devices);
    void reconnectWhenBack();

    QWidget& form_;
    PortControl& ports_;
    QSettings* settings_;
    QStringList missing_;  // remembered devices not there at start-up, watched for
    QTimer* watch_ = nullptr;
    QPointer<PSSset> PSSset_;
    AboutFrm* AboutFrm_ = nullptr;
};

}  // namespace velmora
