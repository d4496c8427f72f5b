#include "shell.h"

#include <optional>

#include <QSettings>
#include <QTimer>
#include <QWidget>

#include "about_window.h"
#include "midi/midi_ports.h"
#include "port_control.h"
#include "setup_window.h"
#include "window_place.h"

namespace velmora {

namespace {

const QString kInputKey = QStringLiteral("midi/input");
const QString kOutputKey = QStringLiteral("midi/output");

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

Shell::Shell(QWidget& form, PortControl& ports, QSettings* settings)
    : QObject(&form), form_(form), ports_(ports), settings_(settings)
{
    setObjectName(QStringLiteral("Shell"));
    watch_ = new QTimer(this);
    watch_->setInterval(2000);
    connect(watch_, &QTimer::timeout, this, &Shell::reconnectWhenBack);
}

RememberedDevices Shell::remembered() const
{
    if (!settings_)
        return {};
    return {settings_->value(kInputKey).toString(), settings_->value(kOutputKey).toString()};
}

void Shell::remember(const RememberedDevices& devices)
{
    if (!settings_)
        return;
    settings_->setValue(kInputKey, devices.input);
    settings_->setValue(kOutputKey, devices.output);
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
        } else if (name == wanted.output) {
            if (const std::optional<int> device = deviceNumber(ports_.output(), name, -1)) {
                ports_.output().close();
                ports_.output().open(*device);
                missing_.removeAll(name);
                emit deviceNews(QStringLiteral(" MIDI device back: %1").arg(name));
            }
        }
    }
    if (missing_.isEmpty())
        watch_->stop();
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
        PSSset_ = new PSSset(ports_.input(), ports_.output(), &form_, remembered());
        connect(PSSset_, &PSSset::okPressed, this, [this] {
            remember(PSSset_->chosenDevices());
            missing_.clear();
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
