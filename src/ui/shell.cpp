#include "shell.h"

#include <optional>

#include <QTimer>
#include <QWidget>

#include "about_window.h"
#include "midi/midi_ports.h"
#include "port_control.h"
#include "setup_window.h"
#include "window_place.h"

namespace velmora {

namespace {

// The number `name` is listed under on `port`, or nothing.
std::optional<int> deviceNumber(midi::MidiPort& port, const QString& name, int first)
{
    const int count = port.deviceCount();
    for (int device = first; device < count; ++device)
        if (port.deviceName(device) == name)
            return device;
    return std::nullopt;
}

}  // namespace

Shell::Shell(QWidget& form, PortControl& ports, KeptChoices* kept, std::chrono::milliseconds deviceWatch)
    : QObject(&form), form_(form), ports_(ports), kept_(kept)
{
    setObjectName(QStringLiteral("Shell"));
    watch_ = new QTimer(this);
    watch_->setInterval(deviceWatch);
    connect(watch_, &QTimer::timeout, this, &Shell::reconnectWhenBack);
}

RememberedDevices Shell::remembered() const
{
    return kept_ ? kept_->value().devices : RememberedDevices{};
}

void Shell::remember(const RememberedDevices& devices)
{
    if (kept_)
        kept_->change([&devices](Choices& choices) { choices.devices = devices; });
}

// A remembered device that comes back is opened again by its name.
void Shell::reconnectWhenBack()
{
    const RememberedDevices wanted = remembered();
    for (const QString& name : QStringList(missing_)) {
        if (name == wanted.input) {
            if (const std::optional<int> device = deviceNumber(ports_.input(), name, 0)) {
                ports_.input().close();
                ports_.input().open(*device);
                for (const int status : {249, 254, 248})
                    ports_.input().setFilter(status, true);
                missing_.removeAll(name);
                emit deviceNews(QStringLiteral(" MIDI device back: %1").arg(name));
            }
        } else if (name == wanted.output || name == goneOutput_) {
            if (const std::optional<int> device = deviceNumber(ports_.output(), name, -1)) {
                reopenOutput(*device);
                missing_.removeAll(name);
                goneOutput_.clear();
                emit deviceNews(QStringLiteral(" MIDI device back: %1").arg(name));
            }
        }
    }
    if (missing_.isEmpty())
        watch_->stop();
}

// A note sounding on the output is ended before the port changes under it.
void Shell::reopenOutput(int device)
{
    emit outputChanging();
    ports_.output().close();
    ports_.output().open(device);
    emit outputChanged(true);
}

void Shell::watchForOutput(const QString& name)
{
    if (name.isEmpty())
        return;
    goneOutput_ = name;
    if (!missing_.contains(name))
        missing_ << name;
    watch_->start();
}

Shell::~Shell() = default;

SetupWindow* Shell::setupWindow() const
{
    return PSSset_;
}

void Shell::startUp()
{
    centreOnScreen(&form_);
    showAbout();
    showSetup();
}

// Loading the setup window and its "Ok" reopen the ports: whoever sends to
// the output hears of it before and after.
void Shell::showSetup()
{
    emit outputChanging();
    if (PSSset_ == nullptr) {
        PSSset_ = new SetupWindow(ports_.input(), ports_.output(), &form_, remembered());
        connect(PSSset_, &SetupWindow::okPressed, this, [this] {
            remember(PSSset_->chosenDevices());
            missing_.clear();
            goneOutput_.clear();
            watch_->stop();
        });
        // A device gone since the last run is said in the status line, and watched for.
        missing_ = PSSset_->missingDevices();
        if (!missing_.isEmpty()) {
            emit deviceNews(QStringLiteral(" MIDI device not found: %1").arg(missing_.join(QStringLiteral(", "))));
            watch_->start();
        }
        emit setupLoaded(*PSSset_);
    }
    PSSset_->showModally();
    if (PSSset_ != nullptr && PSSset_->unloadRequested())
        delete PSSset_;
    emit outputChanged(false);
}

void Shell::showAbout()
{
    if (AboutFrm_ == nullptr)
        AboutFrm_ = new AboutWindow(&form_);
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
