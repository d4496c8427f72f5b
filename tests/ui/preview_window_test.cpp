// The preview window over a stand-in sound device: what its strip, the MIDI
// input and the panel play, its pictures, and what it says without a device.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QScreen>
#include <QTest>

#include "../synth/harmonic_analysis.h"
#include "../synth/test_voices.h"
#include "audio/audio_output.h"
#include "ui/keyboard_strip.h"
#include "ui/picture_views.h"
#include "ui/preview_window.h"
#include "text_fit.h"

namespace velmora {
namespace {

using synth::testing::sinePanel;
using synth::testing::with;

constexpr double kRate = 48000.0;
constexpr unsigned kPeriod = 256;
constexpr float kSilence = 1e-4f;  // -80 dBFS

// The offline output, with the APIs and devices a machine might list, and
// the choices it was opened with; `refuse` makes it a machine with no sound.
class StandInOutput : public audio::OfflineAudioOutput {
public:
    // The output runs at kRate, so the pitch and time arithmetic below uses the same rate.
    StandInOutput() : OfflineAudioOutput(kRate, kPeriod) {}

    std::vector<audio::AudioApi> apis() const override { return {{"jack", "Jack"}, {"alsa", "ALSA"}}; }
    std::vector<audio::AudioDevice> devices(const std::string& api) const override
    {
        if (api == "alsa")
            return {{"card 1", 2, true}, {"card 2", 2, false}};
        return {{"system", 2, true}};
    }
    audio::AudioOpenResult open(const audio::AudioChoice& choice, synth::AudioSource& source) override
    {
        // Every attempt is recorded before refusing, so opened counts failed tries as well.
        opened.push_back(choice);
        if (refuse)
            return {false, "No sound: " + choice.api + " has no output device", 0, 0, {}};
        return OfflineAudioOutput::open(choice, source);
    }

    bool refuse = false;
    std::vector<audio::AudioChoice> opened;
};

class PreviewWindowTest : public testing::Test {
public:
    // The window keeps a pointer to these choices, so they are held here beside it.
    std::unique_ptr<KeptChoices> kept;
    // Each window is a run of its own: it reads the kept choices anew.
    std::unique_ptr<PreviewWindow> makeWindow(QSettings* settings = nullptr, bool refuse = false)
    {
        kept = std::make_unique<KeptChoices>(settings);
        return std::make_unique<PreviewWindow>(
            [this, refuse] {
                auto made = std::make_unique<StandInOutput>();
                made->refuse = refuse;
                output = made.get();
                return made;
            },
            kept.get());
    }

    void show()
    {
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }

    // What the device plays over the next `seconds`, a period at a time.
    std::vector<float> play(double seconds)
    {
        std::vector<float> samples;
        // Pulling stops at the first empty period, so a refused device returns an empty vector
        // instead of looping forever.
        while (static_cast<double>(samples.size()) < seconds * kRate) {
            const std::vector<float> period = output->pull();
            if (period.empty())
                break;
            samples.insert(samples.end(), period.begin(), period.end());
        }
        return samples;
    }

    static float peak(const std::vector<float>& samples)
    {
        float loudest = 0;
        for (float sample : samples)
            loudest = std::max(loudest, std::abs(sample));
        return loudest;
    }

    // The pitch from rising zero crossings: a steady tone's cycles over their length.
    static double pitchHz(const std::vector<float>& samples)
    {
        // For example, crossings at samples 0, 100 and 200 give 2 x 48000 / 200 = 480 Hz.
        std::vector<std::size_t> crossings;
        for (std::size_t i = 1; i < samples.size(); ++i)
            if (samples[i - 1] < 0 && samples[i] >= 0)
                crossings.push_back(i);
        // With fewer than two crossings there is no cycle to measure, so the function returns 0.
        if (crossings.size() < 2)
            return 0;
        return static_cast<double>(crossings.size() - 1) * kRate /
               static_cast<double>(crossings.back() - crossings.front());
    }

    void pressKey(int note) { QTest::mousePress(window->keyboard(), Qt::LeftButton, {}, keyCentre(note)); }
    void releaseKey(int note) { QTest::mouseRelease(window->keyboard(), Qt::LeftButton, {}, keyCentre(note)); }
    // The centre of a key's own rectangle always hits that key.
    QPoint keyCentre(int note) const { return window->keyboard()->keyRect(note).center(); }

    // Sets the panel and waits until the pictures show its voice for `note`.
    void drawPanel(const PanelSnapshot& panel, int note = 69)
    {
        // The pictures are drawn in the background, so the helper waits up to 20 s until they show
        // both this voice and this note. It ASSERTs inside a helper, so a failure returns only
        // from the helper.
        window->setVoice(panel);
        window->setPictureNote(note);
        const synth::SynthVoice voice = synth::synthVoiceFromPanel(panel);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return sameVoice(window->pictures().voice, voice) && window->pictures().note == note; }, 20000))
            << "the pictures are drawn";
    }

    QImage envelopeImage() const
    {
        return window->findChild<PlotView*>(QStringLiteral("envelopes"))->grab().toImage();
    }

    StandInOutput* output = nullptr;
    // A window is made for each test; tests that need settings or a refusing device replace it.
    std::unique_ptr<PreviewWindow> window = makeWindow();
};

TEST_F(PreviewWindowTest, SoundDeviceOpensOnlyWhenTheWindowShows)
{
    window->setVoice(sinePanel());
    // Setting a voice alone does not create an output.
    EXPECT_EQ(output, nullptr);
    EXPECT_EQ(window->output(), nullptr);
    show();
    ASSERT_NE(output, nullptr);
    EXPECT_TRUE(output->isOpen());
    // One open is enough because the first API succeeds.
    EXPECT_EQ(output->opened.size(), 1u) << "the first API that opens plays";
    EXPECT_EQ(window->status(), "Preview plays to no device");
}

TEST_F(PreviewWindowTest, StripKeySoundsTheVoiceUntilReleased)
{
    show();
    window->setVoice(sinePanel());
    // Note 69 is A4, 440 Hz.
    pressKey(69);
    const std::vector<float> held = play(0.2);
    EXPECT_GT(peak(held), 0.05f);
    EXPECT_NEAR(pitchHz(held), 440.0, 2.0) << "the strip's A4";
    releaseKey(69);
    // The first 0.05 s after release is skipped; after that the output must stay under kSilence.
    play(0.05);  // RR 15 stops within 2 ms
    EXPECT_LT(synth::testing::largestStep(play(0.05)), kSilence);
}

// Keys held together on the computer keyboard sounded only the last: C3, E3
// and G3 held sound together, and stop when let go.
TEST_F(PreviewWindowTest, ThreeKeysHeldTogetherSoundTogether)
{
    show();
    window->setVoice(sinePanel());
    KeyboardStrip* strip = window->keyboard();
    for (Qt::Key key : {Qt::Key_Z, Qt::Key_C, Qt::Key_B})
        QTest::keyPress(strip, key);
    // The first 0.05 s is skipped so the three notes are steady before the spectrum is taken.
    play(0.05);
    const synth::testing::Spectrum spectrum = synth::testing::spectrumOf(play(0.5), kRate);
    // C3 is the reference, and E3 and G3 must lie within 1 dB of it.
    const double c3 = spectrum.magnitudeNear(130.81);
    for (double hz : {164.81, 196.0})
        EXPECT_NEAR(synth::testing::decibels(spectrum.magnitudeNear(hz) / c3), 0.0, 1.0) << hz << " Hz sounds as loud";
    for (Qt::Key key : {Qt::Key_Z, Qt::Key_C, Qt::Key_B})
        QTest::keyRelease(strip, key);
    // The wait is twice the strip's release grace, so the releases have surely taken effect.
    QTest::qWait(2 * KeyboardStrip::kReleaseGraceMs);
    play(0.05);
    EXPECT_LT(synth::testing::largestStep(play(0.05)), kSilence);
}

TEST_F(PreviewWindowTest, PanelChangeReachesAHeldNoteAtOnce)
{
    show();
    window->setVoice(sinePanel());
    pressKey(69);
    EXPECT_GT(peak(play(0.1)), 0.05f);
    // Carrier level 0 should silence the note that is still held.
    window->setVoice(with(sinePanel(), {{"HScroll25", 0}}));
    // The note is silent from the next block.
    play(2 * kPeriod / kRate + 0.025);
    EXPECT_LT(synth::testing::largestStep(play(0.05)), kSilence) << "carrier level 0 silences the held note";
    // Multiplicator 2 should move the held A4 an octave up, to 880 Hz.
    window->setVoice(with(sinePanel(), {{"HScroll4", 2}}));
    play(0.02);
    EXPECT_NEAR(pitchHz(play(0.2)), 880.0, 4.0) << "multiplicator 2 on the held note";
    releaseKey(69);
}

TEST_F(PreviewWindowTest, HidingTheWindowStopsEveryNote)
{
    // The spy is set up before show, so both the shown and the hidden signal are caught.
    QSignalSpy shown(window.get(), &PreviewWindow::shownChanged);
    show();
    window->setVoice(sinePanel());
    // One note comes from noteOn and one from the strip; closing must stop both.
    window->noteOn(60, 100);
    pressKey(64);
    EXPECT_GT(peak(play(0.1)), 0.05f);
    window->close();
    play(0.05);
    EXPECT_LT(synth::testing::largestStep(play(0.05)), kSilence);
    ASSERT_EQ(shown.size(), 2);
    EXPECT_EQ(shown.at(0).at(0).toBool(), true);
    EXPECT_EQ(shown.at(1).at(0).toBool(), false) << "closing it tells the main window's toggle";
}

TEST_F(PreviewWindowTest, MidiInputPlaysOnlyWhenAskedTo)
{
    show();
    window->setVoice(sinePanel());
    const QByteArray noteOn("\x93\x45\x40", 3);   // channel 4, A4, velocity 64
    const QByteArray noteOff("\x83\x45\x00", 3);
    const QByteArray zeroOn("\x90\x45\x00", 3);  // a note on of velocity 0 is a note off
    window->playMidi(noteOn);
    // With the checkbox off, incoming MIDI is ignored.
    EXPECT_LT(peak(play(0.1)), kSilence) << "Play MIDI input is off";

    window->findChild<QCheckBox*>(QStringLiteral("playMidiInput"))->click();
    ASSERT_TRUE(window->playsMidiInput());
    // A note-off and a zero-velocity note-on must each end the note.
    for (const QByteArray& stop : {noteOff, zeroOn}) {
        window->playMidi(noteOn);
        const std::vector<float> held = play(0.2);
        EXPECT_GT(peak(held), 0.05f);
        EXPECT_NEAR(pitchHz(held), 440.0, 2.0);
        window->playMidi(stop);
        play(0.05);
        EXPECT_LT(synth::testing::largestStep(play(0.05)), kSilence) << "after " << stop.toHex().toStdString();
    }
}

TEST_F(PreviewWindowTest, NoSoundDeviceIsAStatusLineNotABox)
{
    window = makeWindow(nullptr, true);
    QSignalSpy statuses(window.get(), &PreviewWindow::statusChanged);
    show();
    // With every API refused, the status names the first failure and adds the next API's name.
    EXPECT_EQ(window->status(), "No sound: jack has no output device; nor through ALSA");
    ASSERT_EQ(statuses.size(), 1);
    EXPECT_EQ(statuses.at(0).at(0).toString(), window->status());
    EXPECT_EQ(window->findChild<QLabel*>(QStringLiteral("status"))->text(), window->status());
    for (QWidget* top : QApplication::topLevelWidgets())
        EXPECT_FALSE(top->isVisible() && qobject_cast<QDialog*>(top)) << "a box: " << top->windowTitle().toStdString();
    EXPECT_EQ(output->opened.size(), 2u) << "every API was tried";
    pressKey(69);
    releaseKey(69);
    // The refused output yields nothing, so play() returns empty at once.
    EXPECT_TRUE(play(0.01).empty()) << "nothing plays, nothing breaks";
}

// The status line showed "Preview plays o...Hz": at the window's own size and
// at the smallest it takes, every text fits or wraps.
TEST_F(PreviewWindowTest, EveryTextFitsFromTheSmallestSizeUp)
{
    // The refusing device gives the long status text, the one most likely to be cut.
    window = makeWindow(nullptr, true);
    show();
    EXPECT_EQ(text_fit::cutTextsOf(*window), "");
    // The minimum size hint is the smallest size the window takes.
    window->resize(window->minimumSizeHint());
    QApplication::processEvents();
    EXPECT_EQ(text_fit::cutTextsOf(*window), "");
}

// It opened at a fixed 880x760, 1760x1520 at 200 % on a 1600x1200 screen
// (800x600 as laid out, the size of the test's screen).
TEST_F(PreviewWindowTest, TheWindowOpensWithinTheScreen)
{
    show();
    // availableGeometry leaves out the parts of the screen kept for the desktop's own panels.
    const QRect area = window->screen()->availableGeometry();
    EXPECT_TRUE(area.contains(window->frameGeometry())) << window->width() << "x" << window->height();
}

TEST_F(PreviewWindowTest, AudioChoiceIsListedAndRemembered)
{
    QTemporaryDir dir;
    // The settings go in an INI file in a temporary folder, so no real settings are touched.
    QSettings settings(dir.filePath(QStringLiteral("preview.conf")), QSettings::IniFormat);
    window = makeWindow(&settings);
    show();
    auto* api = window->findChild<QComboBox*>(QStringLiteral("audioApi"));
    auto* device = window->findChild<QComboBox*>(QStringLiteral("audioDevice"));
    ASSERT_EQ(api->count(), 2);
    EXPECT_EQ(api->itemText(1), "ALSA");

    // Choosing a device reopens the output with it, as the last opened choice shows.
    window->chooseAudio({"alsa", "card 2"});
    EXPECT_EQ(api->currentText(), "ALSA");
    EXPECT_EQ(device->count(), 3) << "the default output, then both cards";
    EXPECT_EQ(device->currentText(), "card 2");
    EXPECT_EQ(output->opened.back().device, "card 2");

    // A new window stands for a new run: its first and only open uses the kept ALSA card 2.
    window = makeWindow(&settings);
    show();
    ASSERT_EQ(output->opened.size(), 1u);
    EXPECT_EQ(output->opened.front().api, "alsa");
    EXPECT_EQ(output->opened.front().device, "card 2");
}

TEST_F(PreviewWindowTest, PicturesFollowThePanel)
{
    show();
    drawPanel(sinePanel());
    // The sine panel's attack is near instant, under 2 ms.
    const double instant = window->pictures().envelopes[synth::kCarrier].attackSeconds;
    const QImage before = envelopeImage();

    // The OPL2's published attack at rate 20: 2826 ms / 2^4.
    drawPanel(with(sinePanel(), {{"HScroll12", 20}}));
    const double slow = window->pictures().envelopes[synth::kCarrier].attackSeconds;
    EXPECT_LT(instant, 0.002);
    // 2826 / 16 = 176.6 ms, checked within 10 ms.
    EXPECT_NEAR(slow, 0.177, 0.01);
    EXPECT_NE(envelopeImage(), before);

    // Only the note changes, to 60, so the title switches to C4.
    drawPanel(with(sinePanel(), {{"HScroll12", 20}}), 60);
    EXPECT_EQ(window->findChild<PlotView*>(QStringLiteral("envelopes"))->plot().title, "Envelopes, C4");
}

TEST_F(PreviewWindowTest, ChangesWhileDrawingEndInTheNewestPictures)
{
    show();
    drawPanel(sinePanel());
    QSignalSpy drawn(window.get(), &PreviewWindow::picturesChanged);
    // Twenty changes arrive, from AR 10 up to 29, while pictures are still being drawn.
    for (int rate = 10; rate < 30; ++rate)
        window->setVoice(with(sinePanel(), {{"HScroll12", rate}}));
    drawPanel(with(sinePanel(), {{"HScroll12", 30}}));
    QCoreApplication::processEvents();
    // Only the drawing for the newest voice is reported, so stale ones must not emit
    // picturesChanged.
    EXPECT_EQ(drawn.size(), 1) << "the drawing for AR 10, stale when done, is dropped, not shown";
}

}  // namespace
}  // namespace velmora
