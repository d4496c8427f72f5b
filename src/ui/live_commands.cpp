// Shaping a voice by ear: "Live" sends every change of the panel to the
// keyboard at once, and the test note sounds it while "Play" or Ctrl+Space
// is held.

#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QSettings>

#include "byte_views.h"
#include "audio/audio_output.h"
#include "command_button.h"
#include "core/pack.h"
#include "library/entry_send.h"
#include "midi/live_sender.h"
#include "midi/midi_ports.h"
#include "midi/test_note.h"
#include "port_control.h"
#include "preview_window.h"
#include "pss_form.h"
#include "shell.h"
#include "twips.h"
#include "window_place.h"

namespace velmora {
namespace {

bool isBankChosen(const PanelSnapshot& panel)
{
    return itemIndex(kBankItems, panel.combos[kBankCombo]) >= 0;
}

const QString kLiveKey = QStringLiteral("live/on");

struct KeptOption {
    const char* key;
    int SetupOptions::*field;
};

constexpr std::array kKeptOptions{
    KeptOption{"live/gapMs", &SetupOptions::liveGapMs},
    KeptOption{"testNote/channel", &SetupOptions::noteChannel},
    KeptOption{"testNote/note", &SetupOptions::note},
    KeptOption{"testNote/velocity", &SetupOptions::velocity},
    KeptOption{"collection/keepVoices", &SetupOptions::keepVoices},
};

}  // namespace

void PSSForm::buildLiveEditing()
{
    liveSender_ = new midi::LiveSender(ports_->output(), this);
    testNote_ = std::make_unique<midi::TestNote>([this](const QByteArray& message) { liveSender_->sendAside(message); });
    // A held note is struck again after each live dump, so it sounds with the voice just sent.
    connect(liveSender_, &midi::LiveSender::DumpSent, this, [this] { testNote_->restrike(); });

    // The free stretch between "ABOUT" and "E X I T".
    live_ = new QCheckBox(this);
    live_->setObjectName(QStringLiteral("CheckLive"));
    live_->setGeometry(pixelRect({8880, 7590, 195, 195}));
    live_->setAccessibleName(QStringLiteral("Live"));
    live_->setToolTip(QStringLiteral("Live: every change of the panel goes to the keyboard at once"));
    makeCaption(this, "LabelLive", "Live", {9120, 7560, 0, 195});
    connect(live_, &QCheckBox::clicked, this, &PSSForm::setLive);

    play_ = new CommandButton(QStringLiteral("Play"), this);
    play_->setObjectName(QStringLiteral("CmdPlay"));
    play_->setFont(captionFont());
    play_->setGeometry(pixelRect({3195, 7650, 915, 465}));
    paintWhiteFace(play_);
    play_->setAccessibleName(QStringLiteral("Play the test note"));
    play_->setToolTip(QStringLiteral("Play: holds the test note (Ctrl+Space)"));
    connect(play_, &QPushButton::pressed, this, &PSSForm::playNote);
    connect(play_, &QPushButton::released, this, &PSSForm::stopNote);

    connect(shell_, &Shell::setupLoaded, this, [this](PSSset& setup) {
        setup.setSetupOptions(setupOptions_);
        connect(&setup, &PSSset::okPressed, this, [this, &setup] { takeSetupOptions(setup.setupOptions()); });
    });

    if (QSettings* kept = seams_.settings.get()) {
        SetupOptions options;
        for (const KeptOption& option : kKeptOptions)
            options.*option.field = kept->value(QString::fromLatin1(option.key), options.*option.field).toInt();
        takeSetupOptions(options);
        live_->setChecked(kept->value(kLiveKey, false).toBool());
    } else {
        takeSetupOptions(setupOptions_);
    }
}

void PSSForm::takeSetupOptions(const SetupOptions& options)
{
    setupOptions_ = options;
    liveSender_->setMinimumGap(std::chrono::milliseconds(options.liveGapMs));
    testNote_->setChannel(options.noteChannel);
    testNote_->setNote(options.note);
    testNote_->setVelocity(options.velocity);
    if (QSettings* kept = seams_.settings.get())
        for (const KeptOption& option : kKeptOptions)
            kept->setValue(QString::fromLatin1(option.key), options.*option.field);
}

bool PSSForm::live() const
{
    return live_->isChecked();
}

// Live needs a bank: the keyboard plays the voice from the bank's program.
void PSSForm::setLive(bool on)
{
    if (on && !isBankChosen(panel_.snapshot())) {
        live_->setChecked(false);
        setStatus(QStringLiteral(" Live needs a bank: choose one"));
        return;
    }
    live_->setChecked(on);
    if (QSettings* kept = seams_.settings.get())
        kept->setValue(kLiveKey, on);
    setStatus(on ? QStringLiteral(" Live on") : QStringLiteral(" Live off"));
    if (on)
        sendLive();
}

// The panel as "Editor to Message" would pack it, then the program change
// "Send from Editor" sends; neither the message view nor the library changes.
void PSSForm::sendLive()
{
    if (!live())
        return;
    const PanelSnapshot panel = panel_.snapshot();
    if (!isBankChosen(panel))
        return;
    VoiceBuffer voice = voiceBuffer_;
    packVoice(panel, voice);
    const auto programChange = bankProgramChange(voice[kBankSlot]);
    liveSender_->submit(asQBytes(dumpBytes(voice)), programChange ? asQBytes(*programChange) : QByteArray());
}

void PSSForm::voiceChanged()
{
    sendLive();
    if (previewWindow_)
        previewWindow_->setVoice(panel_.snapshot());
}

// Made at its first use: the sound device is opened then, never at start-up.
void PSSForm::togglePreview()
{
    QPushButton* toggle = buttons_.at("CmdPreview");
    if (!previewWindow_) {
        previewWindow_ = new PreviewWindow(seams_.audioOutput ? seams_.audioOutput : audio::makeRtAudioOutput,
                                           seams_.settings.get(), this);
        connect(previewWindow_, &PreviewWindow::statusChanged, this, &PSSForm::setStatus);
        connect(previewWindow_, &PreviewWindow::shownChanged, toggle, &QPushButton::setChecked);
        connect(&ports_->input(), &midi::MidiInput::MessageHeard, previewWindow_, &PreviewWindow::playMidi);
    }
    if (toggle->isChecked()) {
        previewWindow_->setVoice(panel_.snapshot());
        previewWindow_->show();
        previewWindow_->raise();
    } else {
        previewWindow_->hide();
    }
}

void PSSForm::playNote()
{
    testNote_->press();
}

void PSSForm::stopNote()
{
    testNote_->release();
}

void PSSForm::silenceNote()
{
    noteHeldByKey_ = false;
    testNote_->silence();
}

// Ctrl+Space holds the test note wherever the focus is in the window; the
// key's own repeats while held are no new notes.
bool PSSForm::testNoteKey(QEvent* event)
{
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease)
        return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() != Qt::Key_Space)
        return false;
    if (event->type() == QEvent::KeyPress && key->modifiers() == Qt::ControlModifier) {
        if (!key->isAutoRepeat() && !noteHeldByKey_) {
            noteHeldByKey_ = true;
            playNote();
        }
        return true;
    }
    if (event->type() == QEvent::KeyRelease && noteHeldByKey_) {
        if (!key->isAutoRepeat()) {
            noteHeldByKey_ = false;
            stopNote();
        }
        return true;
    }
    return false;
}

// A note never outlasts the window's attention: leaving the window ends it.
void PSSForm::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::ActivationChange && !isActiveWindow() && testNote_)
        silenceNote();
    QWidget::changeEvent(event);
}

}  // namespace velmora
