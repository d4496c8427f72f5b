#pragma once

#include <functional>
#include <memory>

#include <QByteArray>
#include <QFutureWatcher>
#include <QString>
#include <QWidget>

#include "audio/audio_output.h"
#include "editor/kept_choices.h"
#include "core/panel.h"
#include "synth/preview_synth.h"
#include "voice_pictures.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QSpinBox;

namespace velmora {

class KeyboardStrip;
class PlotView;

using AudioOutputFactory = std::function<std::unique_ptr<audio::AudioOutput>()>;

// The built-in preview: the panel's voice played on the computer as
// two-operator FM, from a keyboard strip or the MIDI input, with pictures of
// its envelopes, waveform and spectrum. The sound device is opened when the
// window is first shown, never before; having none is a line in the window.
class PreviewWindow : public QWidget {
    Q_OBJECT

public:
    // `kept` keeps the audio API, device and "Play MIDI input"; null keeps nothing.
    explicit PreviewWindow(AudioOutputFactory makeOutput = audio::makeRtAudioOutput, KeptChoices* kept = nullptr,
                           QWidget* parent = nullptr);
    ~PreviewWindow() override;

    // Null until the window has been shown.
    audio::AudioOutput* output() const { return output_.get(); }
    KeyboardStrip* keyboard() const { return keyboard_; }
    QString status() const;
    // What the pictures show now; pictureNote() is the note they are drawn for.
    const VoicePictures& pictures() const { return pictures_; }
    int pictureNote() const;
    void setPictureNote(int note);
    bool playsMidiInput() const;

    // Plays through `choice` from now on and remembers it.
    void chooseAudio(const audio::AudioChoice& choice);

public slots:
    // The panel as it stands: held notes change at once, the pictures are drawn again.
    void setVoice(const velmora::PanelSnapshot& panel);
    // A MIDI message from the main window's input: note on and off (any
    // channel) and All Notes Off play while "Play MIDI input" is on.
    void playMidi(const QByteArray& message);
    void noteOn(int note, int velocity);
    void noteOff(int note);
    void allNotesOff();
    // Plays `panel` on `note` without making it the window's voice (a slot
    // heard before it goes on the panel); the sound device opens for it if it
    // is not open yet. endAudition ends the note and gives the voice back.
    void audition(const velmora::PanelSnapshot& panel, int note);
    void endAudition();
    bool auditioning() const { return auditionNote_ >= 0; }

signals:
    // The one line about the sound device, also shown in the window.
    void statusChanged(const QString& text);
    void picturesChanged();
    // On showing and hiding (its own close button too), for the main window's toggle.
    void shownChanged(bool shown);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void buildWindow();
    QWidget* buildPictures();
    QWidget* buildKeyboardRow();
    QWidget* buildSoundRow();

    void openFirstTime();
    void openAudio();
    audio::AudioChoice keptChoice() const;
    void listApis(const std::string& shown);
    void listDevices(const std::string& api);
    void rescan();
    void setStatus(const QString& text);
    bool sounding() const;
    void postVoice();

    void drawPictures();
    void takePictures();
    void showOctaves(int lowestNote);

    AudioOutputFactory makeOutput_;
    KeptChoices* kept_;
    // Declared before the output, which renders it until it closes.
    synth::PreviewSynth synth_;
    std::unique_ptr<audio::AudioOutput> output_;
    audio::AudioChoice choice_;
    synth::SynthVoice voice_{};
    int auditionNote_ = -1;

    QFutureWatcher<VoicePictures> drawing_;
    VoicePictures pictures_;

    QComboBox* api_ = nullptr;
    QComboBox* device_ = nullptr;
    QCheckBox* playMidi_ = nullptr;
    QSpinBox* note_ = nullptr;
    QLabel* noteName_ = nullptr;
    QLabel* octaves_ = nullptr;
    QLabel* status_ = nullptr;
    KeyboardStrip* keyboard_ = nullptr;
    PlotView* envelopes_ = nullptr;
    PlotView* waveform_ = nullptr;
    PlotView* spectrum_ = nullptr;
};

}  // namespace velmora
