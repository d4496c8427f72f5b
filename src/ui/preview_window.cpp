/*
 * Plays and pictures the current voice through a software FM synth, in a window of its own.
 * setVoice converts a panel snapshot, posts it to synth_ while audio is open, and has its
 * envelope, waveform and spectrum pictures drawn on a worker thread. Notes come from the keyboard
 * strip, from audition, and from MIDI messages while "Play MIDI input" is checked. Every note call
 * reaches the synth only while the output is open. The output is made on the first show or
 * audition and opened with the kept API and device, or the first API that opens. The combo boxes
 * and status line follow each attempt, and the user's choices are written back to kept_ when there
 * is one.
 */
#include "preview_window.h"

#include <optional>

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QStringList>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include "keyboard_strip.h"
#include "picture_views.h"
#include "synth/voice_model.h"
#include "window_place.h"

namespace velmora {
namespace {

// The note the pictures are drawn for when the window opens, within the spin box's range of 0 to
// 127.
constexpr int kDefaultPictureNote = 69;
// A slot heard before it goes on the panel plays as firmly as a key of the strip.
constexpr int kAuditionVelocity = 100;

// What "Play MIDI input" plays: the status byte's high nibble, on any channel.
constexpr int kNoteOffStatus = 0x80;
constexpr int kNoteOnStatus = 0x90;
constexpr int kControlChangeStatus = 0xB0;
// Either controller silences every preview note alike.
constexpr int kAllSoundOff = 120;
constexpr int kAllNotesOff = 123;

QString fromStd(const std::string& text)
{
    return QString::fromStdString(text);
}

QPushButton* makeButton(const QString& caption, const char* name, QWidget* parent)
{
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(QString::fromLatin1(name));
    // Clicking it leaves the keyboard strip its letter keys.
    button->setFocusPolicy(Qt::TabFocus);
    return button;
}

// Gives the display name the output lists for an API, or the raw name when it is not listed.
QString apiName(const std::vector<audio::AudioApi>& apis, const std::string& name)
{
    const auto found = std::ranges::find(apis, name, &audio::AudioApi::name);
    return fromStd(found == apis.end() ? name : found->displayName);
}

}  // namespace

// makeOutput_ may be empty and kept_ may be null; both are checked before every use. No audio
// output is made here.
PreviewWindow::PreviewWindow(AudioOutputFactory makeOutput, KeptChoices* kept, QWidget* parent)
    : QWidget(parent, Qt::Window), makeOutput_(std::move(makeOutput)), kept_(kept)
{
    setWindowTitle(QStringLiteral("VELMORA Preview"));
    buildWindow();
    // The watcher signals on the window's thread, so takePictures may touch widgets and members.
    connect(&drawing_, &QFutureWatcher<VoicePictures>::finished, this, &PreviewWindow::takePictures);
}

PreviewWindow::~PreviewWindow()
{
    // Blocks until any drawing still running has ended, before the members are torn down.
    drawing_.waitForFinished();
    if (output_)
        output_->close();
}

void PreviewWindow::buildWindow()
{
    auto* layout = new QVBoxLayout(this);
    auto* note = new QLabel(QStringLiteral("A preview on this computer: two-operator FM that follows the voice, "
                                           "not the keyboard's own chip."),
                            this);
    note->setObjectName(QStringLiteral("previewNote"));
    layout->addWidget(note);
    layout->addWidget(buildPictures(), 1);
    layout->addWidget(buildKeyboardRow());
    keyboard_ = new KeyboardStrip(this);
    keyboard_->setObjectName(QStringLiteral("keyboard"));
    connect(keyboard_, &KeyboardStrip::noteOn, this, &PreviewWindow::noteOn);
    connect(keyboard_, &KeyboardStrip::noteOff, this, &PreviewWindow::noteOff);
    connect(keyboard_, &KeyboardStrip::lowestNoteChanged, this, &PreviewWindow::showOctaves);
    // No signal fires for the strip's starting position, so the octave label is filled here once.
    showOctaves(keyboard_->lowestNote());
    layout->addWidget(keyboard_);
    layout->addWidget(buildSoundRow());
    status_ = new QLabel(this);
    status_->setObjectName(QStringLiteral("status"));
    status_->setWordWrap(true);  // a long device name wraps rather than being cut
    layout->addWidget(status_);
    fitWithinScreen(*this, QSize(880, 760));
}

QWidget* PreviewWindow::buildPictures()
{
    auto* pictures = new QWidget(this);
    auto* layout = new QVBoxLayout(pictures);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* noteRow = new QHBoxLayout;
    note_ = new QSpinBox(pictures);
    note_->setObjectName(QStringLiteral("pictureNote"));
    note_->setRange(0, 127);
    note_->setValue(kDefaultPictureNote);
    noteName_ = new QLabel(pictures);
    auto* noteCaption = new QLabel(QStringLiteral("Pictures for note"), pictures);
    noteCaption->setBuddy(note_);
    noteRow->addWidget(noteCaption);
    noteRow->addWidget(note_);
    noteRow->addWidget(noteName_);
    noteRow->addStretch(1);
    layout->addLayout(noteRow);
    // Each new note renames the label and asks for pictures, which drawPictures declines while the
    // window is hidden.
    connect(note_, &QSpinBox::valueChanged, this, [this](int value) {
        noteName_->setText(fromStd(noteName(value)));
        drawPictures();
    });
    noteName_->setText(fromStd(noteName(kDefaultPictureNote)));

    envelopes_ = new PlotView(pictures);
    envelopes_->setObjectName(QStringLiteral("envelopes"));
    waveform_ = new PlotView(pictures);
    waveform_->setObjectName(QStringLiteral("waveform"));
    spectrum_ = new PlotView(pictures);
    spectrum_->setObjectName(QStringLiteral("spectrum"));
    layout->addWidget(envelopes_, 1);
    auto* soundRow = new QHBoxLayout;
    soundRow->addWidget(waveform_, 1);
    soundRow->addWidget(spectrum_, 1);
    layout->addLayout(soundRow, 1);
    return pictures;
}

QWidget* PreviewWindow::buildKeyboardRow()
{
    auto* row = new QWidget(this);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    QPushButton* down = makeButton(QStringLiteral("Octave \u2212"), "octaveDown", row);
    QPushButton* up = makeButton(QStringLiteral("Octave +"), "octaveUp", row);
    octaves_ = new QLabel(row);
    octaves_->setObjectName(QStringLiteral("octaves"));
    connect(down, &QPushButton::clicked, this, [this] { keyboard_->shiftOctaves(-1); });
    connect(up, &QPushButton::clicked, this, [this] { keyboard_->shiftOctaves(1); });
    playMidi_ = new QCheckBox(QStringLiteral("Play MIDI input"), row);
    playMidi_->setObjectName(QStringLiteral("playMidiInput"));
    playMidi_->setFocusPolicy(Qt::TabFocus);
    // Unchecked without kept choices. The box is set before the toggled handler is connected, so
    // this neither writes back nor silences anything.
    playMidi_->setChecked(kept_ && kept_->value().previewPlaysMidiInput);
    connect(playMidi_, &QCheckBox::toggled, this, [this](bool on) {
        // Turning it off silences notes from MIDI input whose note-offs would no longer be played.
        if (!on)
            allNotesOff();
        if (kept_)
            kept_->change([on](Choices& choices) { choices.previewPlaysMidiInput = on; });
    });
    layout->addWidget(down);
    layout->addWidget(octaves_);
    layout->addWidget(up);
    layout->addStretch(1);
    layout->addWidget(playMidi_);
    return row;
}

QWidget* PreviewWindow::buildSoundRow()
{
    auto* row = new QWidget(this);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    api_ = new QComboBox(row);
    api_->setObjectName(QStringLiteral("audioApi"));
    device_ = new QComboBox(row);
    device_->setObjectName(QStringLiteral("audioDevice"));
    device_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    QPushButton* rescan = makeButton(QStringLiteral("Rescan"), "rescan", row);
    connect(api_, &QComboBox::activated, this,
            [this] { chooseAudio({api_->currentData().toString().toStdString(), {}}); });
    connect(device_, &QComboBox::activated, this,
            [this] {
                chooseAudio({api_->currentData().toString().toStdString(),
                             device_->currentData().toString().toStdString()});
            });
    connect(rescan, &QPushButton::clicked, this, &PreviewWindow::rescan);
    auto* caption = new QLabel(QStringLiteral("Sound out"), row);
    caption->setBuddy(api_);
    layout->addWidget(caption);
    layout->addWidget(api_);
    layout->addWidget(device_, 1);
    layout->addWidget(rescan);
    return row;
}

QString PreviewWindow::status() const
{
    return status_->text();
}

int PreviewWindow::pictureNote() const
{
    return note_->value();
}

void PreviewWindow::setPictureNote(int note)
{
    note_->setValue(note);
}

bool PreviewWindow::playsMidiInput() const
{
    return playMidi_->isChecked();
}

void PreviewWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Each show retries making the output for as long as output_ is null.
    if (!output_)
        openFirstTime();
    drawPictures();
    // Keyboard focus goes to the strip so its letter keys play at once.
    keyboard_->setFocus(Qt::OtherFocusReason);
    emit shownChanged(true);
}

void PreviewWindow::hideEvent(QHideEvent* event)
{
    // Silences notes before hiding, since the strip can no longer release keys held down.
    allNotesOff();
    QWidget::hideEvent(event);
    emit shownChanged(false);
}

// The sound device waits for the window: an editor that never previews never opens one.
void PreviewWindow::openFirstTime()
{
    // With no factory, or one that returns null, output_ stays null and the status says so.
    output_ = makeOutput_ ? makeOutput_() : nullptr;
    if (!output_) {
        setStatus(QStringLiteral("No sound: this editor has no audio output"));
        return;
    }
    choice_ = keptChoice();
    openAudio();
}

audio::AudioChoice PreviewWindow::keptChoice() const
{
    if (!kept_)
        return {};
    // Without kept_ the choice is empty, which makes openAudio try every API.
    return {kept_->value().audioApi.toStdString(), kept_->value().audioDevice.toStdString()};
}

// Opens the chosen API, or with none chosen the first that opens; a failure
// is the status line, never a message box.
void PreviewWindow::openAudio()
{
    // No note may carry over into a newly opened device.
    synth_.allNotesOff();
    std::vector<audio::AudioChoice> tries;
    // A chosen API is the only try; with none, every API the output lists is tried in its order
    // with its default device.
    if (!choice_.api.empty())
        tries.push_back(choice_);
    for (const audio::AudioApi& api : output_->apis())
        if (choice_.api.empty())
            tries.push_back({api.name, {}});
    if (tries.empty()) {
        listApis({});
        setStatus(QStringLiteral("No sound: no audio API to play through"));
        return;
    }
    // The first failure's status is shown and later failed APIs are appended by display name, as
    // "…; nor through A, B".
    std::optional<audio::AudioOpenResult> firstFailure;
    QStringList alsoFailed;
    for (const audio::AudioChoice& attempt : tries) {
        audio::AudioOpenResult result = output_->open(attempt, synth_);
        if (result.open) {
            // The voice is posted on opening because setVoice posts only while sounding.
            postVoice();
            listApis(attempt.api);
            setStatus(fromStd(result.status));
            return;
        }
        if (firstFailure)
            alsoFailed << apiName(output_->apis(), attempt.api);
        else
            firstFailure = std::move(result);
    }
    // When every try fails, the combo shows the first API tried.
    listApis(tries.front().api);
    setStatus(fromStd(firstFailure->status) +
              (alsoFailed.isEmpty() ? QString() : QStringLiteral("; nor through %1").arg(alsoFailed.join(", "))));
}

void PreviewWindow::chooseAudio(const audio::AudioChoice& choice)
{
    choice_ = choice;
    // Saved to kept_ even before any output exists; openFirstTime reads it back through
    // keptChoice.
    if (kept_)
        kept_->change([&choice](Choices& choices) {
            choices.audioApi = fromStd(choice.api);
            choices.audioDevice = fromStd(choice.device);
        });
    if (output_)
        openAudio();
}

// Lists the APIs with `shown` chosen, and its devices.
void PreviewWindow::listApis(const std::string& shown)
{
    // Blocks the combo's signals while it is emptied and refilled.
    const QSignalBlocker quiet(api_);
    api_->clear();
    for (const audio::AudioApi& api : output_->apis())
        api_->addItem(fromStd(api.displayName), fromStd(api.name));
    // findData gives -1 for an empty or unlisted name, leaving no API selected.
    api_->setCurrentIndex(api_->findData(fromStd(shown)));
    listDevices(shown);
}

void PreviewWindow::listDevices(const std::string& api)
{
    const QSignalBlocker quiet(device_);
    device_->clear();
    // The empty data stands for the default device, and index 0 is the fallback for an empty or
    // vanished choice.
    device_->addItem(QStringLiteral("Default output"), QString());
    for (const audio::AudioDevice& device : output_->devices(api))
        device_->addItem(fromStd(device.name), fromStd(device.name));
    device_->setCurrentIndex(std::max(0, device_->findData(fromStd(choice_.device))));
}

// Devices come and go (a JACK server started, a card plugged in): list them
// again, and try once more when nothing plays.
void PreviewWindow::rescan()
{
    if (!output_)
        return;
    // While sound plays only the lists are refreshed and the current API is kept; otherwise the
    // open is tried again.
    if (sounding())
        listApis(api_->currentData().toString().toStdString());
    else
        openAudio();
}

void PreviewWindow::setStatus(const QString& text)
{
    // Unchanged text emits nothing.
    if (status_->text() == text)
        return;
    status_->setText(text);
    emit statusChanged(text);
}

bool PreviewWindow::sounding() const
{
    return output_ && output_->isOpen();
}

void PreviewWindow::postVoice()
{
    synth_.setVoice(voice_);
}

void PreviewWindow::setVoice(const velmora::PanelSnapshot& panel)
{
    const synth::SynthVoice voice = synth::synthVoiceFromPanel(panel);
    // An identical voice is ignored, so nothing is reposted or redrawn.
    if (sameVoice(voice, voice_))
        return;
    voice_ = voice;
    if (sounding())
        postVoice();
    drawPictures();
}

void PreviewWindow::noteOn(int note, int velocity)
{
    if (sounding())
        synth_.noteOn(note, velocity);
}

void PreviewWindow::noteOff(int note)
{
    if (sounding())
        synth_.noteOff(note);
}

void PreviewWindow::allNotesOff()
{
    if (sounding())
        synth_.allNotesOff();
}

void PreviewWindow::audition(const velmora::PanelSnapshot& panel, int note)
{
    // Any earlier audition note is released and voice_ restored first.
    endAudition();
    if (!output_)
        openFirstTime();
    if (!sounding())
        return;
    // The auditioned panel replaces voice_ in the synth until endAudition posts voice_ back.
    synth_.setVoice(synth::synthVoiceFromPanel(panel));
    synth_.noteOn(note, kAuditionVelocity);
    auditionNote_ = note;
}

void PreviewWindow::endAudition()
{
    // -1 means no audition note is held.
    if (auditionNote_ < 0)
        return;
    if (sounding()) {
        synth_.noteOff(auditionNote_);
        postVoice();
    }
    auditionNote_ = -1;
}

void PreviewWindow::playMidi(const QByteArray& message)
{
    // Messages shorter than three bytes are ignored, and the channel nibble is masked off.
    if (!playsMidiInput() || message.size() < 3)
        return;
    const int kind = static_cast<unsigned char>(message[0]) & 0xF0;
    const int first = static_cast<unsigned char>(message[1]);
    const int second = static_cast<unsigned char>(message[2]);
    // A note-on with velocity 0 counts as a note-off: 0x93, 60, 0 gives kind 0x90 and noteOff(60).
    if (kind == kNoteOnStatus && second > 0)
        noteOn(first, second);
    else if (kind == kNoteOnStatus || kind == kNoteOffStatus)
        noteOff(first);
    else if (kind == kControlChangeStatus && (first == kAllSoundOff || first == kAllNotesOff))
        allNotesOff();
}

// One drawing at a time, away from the window's thread; one that finishes
// for a voice or note since changed is dropped and the newest drawn instead.
void PreviewWindow::drawPictures()
{
    // While a drawing runs, takePictures starts the next one if the result has gone stale.
    if (!isVisible() || drawing_.isRunning())
        return;
    // An empty waveform means nothing has been drawn yet.
    if (!pictures_.waveform.empty() && sameVoice(pictures_.voice, voice_) && pictures_.note == pictureNote())
        return;
    drawing_.setFuture(
        QtConcurrent::run([voice = voice_, note = pictureNote()] { return drawVoice(voice, note); }));
}

void PreviewWindow::takePictures()
{
    VoicePictures drawn = drawing_.result();
    // The watcher has finished by now, so drawPictures can start the newer drawing.
    if (!sameVoice(drawn.voice, voice_) || drawn.note != pictureNote()) {
        drawPictures();
        return;
    }
    pictures_ = std::move(drawn);
    envelopes_->setPlot(envelopePlot(pictures_));
    waveform_->setPlot(waveformPlot(pictures_));
    spectrum_->setPlot(spectrumPlot(pictures_));
    emit picturesChanged();
}

void PreviewWindow::showOctaves(int lowestNote)
{
    // Shows the strip's span, from its lowest key up to kKeys - 1 notes above it.
    octaves_->setText(QStringLiteral("%1 \u2013 %2").arg(fromStd(noteName(lowestNote)),
                                                          fromStd(noteName(lowestNote + KeyboardStrip::kKeys - 1))));
}

}  // namespace velmora
