#include "shell.h"

#include <optional>
#include <utility>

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

// A remembered device that comes back is opened again by its name; an input
// and an output may well share one name.
void Shell::reconnectWhenBack()
{
    if (!missingInput_.isEmpty()) {
        if (const std::optional<int> device = deviceNumber(ports_.input(), missingInput_, 0)) {
            ports_.input().close();
            ports_.input().open(*device);
            for (const int status : {249, 254, 248})
                ports_.input().setFilter(status, true);
            emit deviceNews(QStringLiteral(" MIDI device back: %1").arg(std::exchange(missingInput_, {})));
        }
    }
    if (!missingOutput_.isEmpty()) {
        if (const std::optional<int> device = deviceNumber(ports_.output(), missingOutput_, -1)) {
            reopenOutput(*device);
            emit deviceNews(QStringLiteral(" MIDI device back: %1").arg(std::exchange(missingOutput_, {})));
        }
    }
    if (missingInput_.isEmpty() && missingOutput_.isEmpty())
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
    missingOutput_ = name;
    watch_->start();
}

void Shell::stopWatching()
{
    missingInput_.clear();
    missingOutput_.clear();
    watch_->stop();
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
            stopWatching();
        });
        // A device gone since the last run is said in the status line, and watched for.
        const QStringList missing = PSSset_->missingDevices();
        if (!missing.isEmpty()) {
            const RememberedDevices wanted = remembered();
            if (missing.contains(wanted.input))
                missingInput_ = wanted.input;
            if (missing.contains(wanted.output))
                missingOutput_ = wanted.output;
            emit deviceNews(QStringLiteral(" MIDI device not found: %1").arg(missing.join(QStringLiteral(", "))));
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
