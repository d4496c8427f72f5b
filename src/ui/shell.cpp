#include "shell.h"

#include <QWidget>

#include "about_window.h"
#include "midi/midi_ports.h"
#include "port_control.h"
#include "setup_window.h"
#include "window_place.h"

namespace velmora {

Shell::Shell(QWidget& form, PortControl& ports) : QObject(&form), form_(form), ports_(ports)
{
    setObjectName(QStringLiteral("Shell"));
}

Shell::~Shell() = default;

PSSset* Shell::setupWindow() const
{
    return PSSset_;
}

void Shell::startUp()
{
    centreOnScreen(&form_);
    showAbout();
    showSetup();
}

void Shell::showSetup()
{
    if (PSSset_ == nullptr) {
        PSSset_ = new PSSset(ports_.input(), ports_.output(), &form_);
        emit setupLoaded(*PSSset_);
    }
    PSSset_->showModally();
    if (PSSset_ != nullptr && PSSset_->unloadRequested())
        delete PSSset_;
}

void Shell::showAbout()
{
    if (AboutFrm_ == nullptr)
        AboutFrm_ = new AboutFrm(&form_);
    AboutFrm_->showModally();
}

void Shell::exitNow()
{
    ports_.input().stop();
    ports_.input().close();
    ports_.output().close();
    emit runEnded();
}

void Shell::closeMainWindow()
{
    midi::MidiInput& input = ports_.input();
    if (input.state() == midi::kStarted)
        input.stop();
    if (input.state() != midi::kClosed)
        input.close();
    ports_.output().close();
    emit runEnded();
}

}  // namespace velmora
