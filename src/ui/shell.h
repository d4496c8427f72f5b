#pragma once

#include <QObject>
#include <QPointer>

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
    Shell(QWidget& form, PortControl& ports);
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

private:
    QWidget& form_;
    PortControl& ports_;
    QPointer<PSSset> PSSset_;
    AboutFrm* AboutFrm_ = nullptr;
};

}  // namespace velmora
