#include <gtest/gtest.h>

#include <algorithm>

#include <QComboBox>
#include <QCheckBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "../midi/live_send_checks.h"
#include "core/pack.h"
#include "midi/live_sender.h"
#include "midi/loopback_backend.h"
#include "midi/midi_ports.h"
#include "midi/test_note.h"
#include "audio/audio_output.h"
#include "ui/port_control.h"
#include "ui/preview_window.h"
#include "ui/main_window.h"
#include "ui/setup_window.h"
#include "ui/shell.h"

namespace velmora {
namespace {

using namespace std::chrono_literals;
using midi::Bytes;

// The window over the loopback device "PSS-680", its choices kept in a file of the test's own.
class LiveEditingTest : public testing::Test {
public:
    void SetUp() override { openPorts(*form); }

    std::unique_ptr<MainWindow> makeForm()
    {
        return std::make_unique<MainWindow>(WindowSeams{
            .midiBackend = backend,
            .showMessage = [](const QString&) {},
            .noticeAutoClose = 50ms,
            .settings = std::make_shared<QSettings>(dir.filePath(QStringLiteral("velmora.conf")), QSettings::IniFormat),
            .deviceWatch = 10ms});
    }

    static void openPorts(MainWindow& window)
    {
        window.ports().input().open(0);
        window.ports().output().open(0);
    }

    template <typename Widget>
    Widget* child(const char* name) const
    {
        auto* widget = form->findChild<Widget*>(QString::fromLatin1(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }
    QString status() const { return child<QLabel>("LblInQueue")->text(); }

    // The voice as "Editor to Message" would build it from the panel now.
    Bytes packedPanel() const
    {
        VoiceBuffer voice = form->voiceBuffer();
        packVoice(form->panel().snapshot(), voice);
        return Bytes(voice.begin() + 1, voice.begin() + 1 + kDumpLength);
    }

    // Waits until the live sender is idle and gives what went out since `from`.
    std::vector<Bytes> sentSince(std::size_t from)
    {
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                return !form->liveSender().onItsWay() && form->liveSender().waiting() == 0 &&
                       form->link().sendsUnderway() == 0 && form->ports().output().sendsUnderway() == 0;
            },
            5000));
        const std::vector<Bytes> sent = backend->sent();
        return {sent.begin() + static_cast<std::ptrdiff_t>(from), sent.end()};
    }

    std::shared_ptr<midi::LoopbackBackend> backend =
        std::make_shared<midi::LoopbackBackend>(std::vector<std::string>{"PSS-680"}, std::vector<std::string>{"PSS-680"});
    QTemporaryDir dir;
    std::unique_ptr<MainWindow> form = makeForm();
};

TEST_F(LiveEditingTest, LiveNeedsABankAndSaysSo)
{
    form->setLive(true);
    EXPECT_FALSE(form->live());
    EXPECT_FALSE(child<QCheckBox>("CheckLive")->isChecked());
    EXPECT_EQ(status(), " Live needs a bank: choose one");
    child<QScrollBar>("HScroll11")->setValue(20);
    EXPECT_TRUE(sentSince(0).empty());
}

// Each change goes out as Editor to Message would pack it, with the bank's
// program after it; the message view and the library stay the user's.
TEST_F(LiveEditingTest, EveryChangeOfThePanelGoesOutAndTheLastStateArrives)
{
    form->appendEntry(QStringLiteral("entry"), "F0 1 F7");
    child<QComboBox>("combobank")->setCurrentIndex(1);  // BANK 2: program 101
    form->setLive(true);
    ASSERT_TRUE(form->live());
    // Live sends the panel as it is first: all of it, its program too, before the sweep is counted.
    const std::size_t start = sentSince(0).size();
    auto* attack = child<QScrollBar>("HScroll11");
    for (int value = 1; value <= 63; ++value)
        attack->setValue(value);  // a sweep, faster than a cable carries dumps
    child<QCheckBox>("Check5")->click();

    const std::vector<Bytes> sent = sentSince(start);
    ASSERT_GE(sent.size(), 2u);
    EXPECT_EQ(sent[sent.size() - 2], packedPanel());
    EXPECT_EQ(sent.back(), (Bytes{0xC0, 0x65}));
    EXPECT_LT(sent.size(), 2u * 64);  // merged while the line was busy
    ASSERT_EQ(sent.size() % 2, 0u);
    for (std::size_t i = 0; i < sent.size(); i += 2) {
        EXPECT_EQ(sent[i].size(), std::size_t{kDumpLength}) << i;  // whole dumps, each followed by its program
        EXPECT_EQ(sent[i + 1], (Bytes{0xC0, 0x65})) << i;
    }
    EXPECT_EQ(form->library().text(0), "F0 1 F7");
    EXPECT_EQ(form->librarian().messageText(), "SysEx View\n");
    EXPECT_EQ(status(), " Live on");  // live dumps end quietly

    // An undone change reaches the keyboard too.
    const std::size_t beforeUndo = backend->sent().size();
    form->session().undo();
    const std::vector<Bytes> undone = sentSince(beforeUndo);
    ASSERT_GE(undone.size(), 2u);
    EXPECT_EQ(undone[undone.size() - 2], packedPanel());
}

// The user's own send of the voice on the panel is the live dump too: it
// went out twice in one period before.
TEST_F(LiveEditingTest, WithLiveOnSendFromEditorSendsTheDumpOnce)
{
    form->selectEntry(form->appendEntry(QStringLiteral("entry"), "F0 1 F7").value());
    child<QComboBox>("combobank")->setCurrentIndex(1);
    form->setLive(true);
    const std::size_t start = sentSince(0).size();
    child<QPushButton>("Command2")->click();
    const std::vector<Bytes> sent = sentSince(start);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent.front().size(), std::size_t{kDumpLength});
    EXPECT_EQ(sent.back(), (Bytes{0xC0, 0x65}));
    EXPECT_EQ(status(), " Data Sent!");
}

// The device gone, Live went on ticking into nothing under an old " Data Sent!",
// and the device back, nothing reopened it.
TEST_F(LiveEditingTest, LivePausesWhileTheDeviceIsGoneAndResumesWhenItIsBack)
{
    form->ports().output().setDeviceCheckInterval(10ms);
    form->selectEntry(form->appendEntry(QStringLiteral("entry"), "F0 1 F7").value());
    child<QComboBox>("combobank")->setCurrentIndex(1);
    form->setLive(true);
    sentSince(0);
    backend->setOutputs({});
    QTRY_COMPARE_WITH_TIMEOUT(status(), QStringLiteral(" Live paused: MIDI device gone"), 3000);
    EXPECT_TRUE(form->live()) << "Live stays chosen";

    QTest::mousePress(child<QPushButton>("CmdPlay"), Qt::LeftButton);
    EXPECT_EQ(status(), " Play paused: MIDI device gone");
    QTest::mouseRelease(child<QPushButton>("CmdPlay"), Qt::LeftButton);
    // A send to the device gone fails at once and says so.
    child<QPushButton>("CmdSendSysex")->click();
    EXPECT_EQ(status(), " Nothing sent: MIDI device gone");
    child<QScrollBar>("HScroll11")->setValue(33);

    const std::size_t beforeReturn = backend->sent().size();
    backend->setOutputs({"PSS-680"});
    QTRY_COMPARE_WITH_TIMEOUT(status(), QStringLiteral(" MIDI device back: PSS-680"), 3000);
    const std::vector<Bytes> sent = sentSince(beforeReturn);
    ASSERT_EQ(sent.size(), 2u) << "the voice on the panel, as it is now";
    EXPECT_EQ(sent.front(), packedPanel());
    EXPECT_EQ(sent.back(), (Bytes{0xC0, 0x65}));
}

TEST_F(LiveEditingTest, LiveIsRememberedBetweenRuns)
{
    child<QComboBox>("combobank")->setCurrentIndex(0);
    form->setLive(true);
    form.reset();
    form = makeForm();
    EXPECT_TRUE(form->live());
    form->setLive(false);
    form.reset();
    form = makeForm();
    EXPECT_FALSE(form->live());
}

TEST_F(LiveEditingTest, TheWindowsSizeIsKeptBetweenRuns)
{
    EXPECT_FALSE(form->restoreKeptGeometry());  // nothing kept yet: the program shows it maximized
    form->show();
    form->resize(900, 640);
    QTest::qWait(20);
    form->close();
    form = makeForm();
    ASSERT_TRUE(form->restoreKeptGeometry());
    EXPECT_EQ(form->size(), QSize(900, 640));
}

// The note of "Play" pairs up with its note off in every way a note can end.
TEST_F(LiveEditingTest, EveryTestNoteThatStartsAlsoStops)
{
    const struct {
        const char* how;
        std::function<void(LiveEditingTest&)> end;
    } endings[] = {
        {"Play let go", [](LiveEditingTest& t) { QTest::mouseRelease(t.child<QPushButton>("CmdPlay"), Qt::LeftButton); }},
        {"the window closed", [](LiveEditingTest& t) { t.form->close(); }},
        {"the ports changed in SETUP", [](LiveEditingTest& t) {
             QObject::connect(&t.form->shell(), &Shell::setupLoaded, t.form.get(), [](SetupWindow& setup) {
                 QTimer::singleShot(0, &setup, [&setup] { setup.findChild<QPushButton*>(QStringLiteral("CmdOk"))->click(); });
             });
             t.form->findChild<QPushButton*>(QStringLiteral("Command8"))->click();
         }},
        {"E X I T", [](LiveEditingTest& t) { t.form->findChild<QPushButton*>(QStringLiteral("commExit"))->click(); }},
        {"the output reopened by itself", [](LiveEditingTest& t) {
             QSignalSpy news(&t.form->shell(), &Shell::deviceNews);
             t.form->shell().watchForOutput(QStringLiteral("PSS-680"));
             EXPECT_TRUE(news.wait(2000));
         }},
    };
    for (const auto& ending : endings) {
        SCOPED_TRACE(ending.how);
        form = makeForm();
        openPorts(*form);
        const std::size_t start = backend->sent().size();
        QTest::mousePress(child<QPushButton>("CmdPlay"), Qt::LeftButton);
        ending.end(*this);
        const std::vector<Bytes> sent = sentSince(start);
        ASSERT_FALSE(sent.empty());
        EXPECT_EQ(sent.front(), (Bytes{0x90, 60, 100}));  // channel 1, middle C, velocity 100
        EXPECT_EQ(midi::live_checks::unpairedNotes(sent), std::nullopt);
    }
}

TEST_F(LiveEditingTest, CtrlSpaceHoldsTheNoteAndAHeldNoteFollowsEachLiveDump)
{
    form->show();
    QApplication::setActiveWindow(form.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    child<QComboBox>("combobank")->setCurrentIndex(2);
    form->setLive(true);
    const std::size_t start = backend->sent().size();
    auto* delay = child<QScrollBar>("HScroll23");
    delay->setFocus();
    QTest::keyPress(delay, Qt::Key_Space, Qt::ControlModifier);
    delay->setValue(50);
    // The held note is struck again once the live dump has gone.
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            const std::vector<Bytes> all = backend->sent();
            const auto dump = std::find_if(all.begin() + static_cast<std::ptrdiff_t>(start), all.end(),
                                           [](const Bytes& m) { return m.size() == 72; });
            return dump != all.end() && std::any_of(dump, all.end(), [](const Bytes& m) { return m[0] == 0x90; });
        }(),
        5000);
    QTest::keyRelease(delay, Qt::Key_Space, Qt::ControlModifier);
    EXPECT_EQ(delay->value(), 50);  // Ctrl+Space is no slider key
    QTRY_VERIFY_WITH_TIMEOUT(!form->link().testNote().sounding(), 2000);

    const std::vector<Bytes> sent = sentSince(start);
    EXPECT_EQ(midi::live_checks::unpairedNotes(sent), std::nullopt);
    const auto dump = std::find_if(sent.begin(), sent.end(), [](const Bytes& m) { return m.size() == 72; });
    ASSERT_NE(dump, sent.end());
    // After the dump and its program change, the held note is struck again.
    const auto struck = std::find(dump, sent.end(), Bytes{0x90, 60, 100});
    EXPECT_NE(struck, sent.end());
}

// A desktop's key repeat may come as a release and a press each time: held
// for a second, Ctrl+Space struck the note a dozen times.
TEST_F(LiveEditingTest, AHeldCtrlSpaceIsOneNoteWhateverTheKeyRepeat)
{
    form->show();
    QApplication::setActiveWindow(form.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    auto* list = child<QWidget>("ListSysex");
    list->setFocus();
    const std::size_t start = backend->sent().size();
    QTest::keyPress(list, Qt::Key_Space, Qt::ControlModifier);
    for (int repeat = 0; repeat < 12; ++repeat) {
        QTest::qWait(5);
        QTest::keyRelease(list, Qt::Key_Space, Qt::ControlModifier);
        QTest::keyPress(list, Qt::Key_Space, Qt::ControlModifier);
    }
    EXPECT_TRUE(form->link().testNote().sounding());
    QTest::keyRelease(list, Qt::Key_Space, Qt::ControlModifier);
    QTRY_VERIFY_WITH_TIMEOUT(!form->link().testNote().sounding(), 2000);
    const std::vector<Bytes> sent = sentSince(start);
    EXPECT_EQ(sent, (std::vector<Bytes>{{0x90, 60, 100}, {0x80, 60, 64}}));
}

// Loudest sample of a few periods from the stand-in sound device.
float loudestOf(audio::OfflineAudioOutput& output, int periods)
{
    float loudest = 0;
    for (int i = 0; i < periods; ++i)
        for (const float sample : output.pull())
            loudest = std::max(loudest, std::abs(sample));
    return loudest;
}

// "Preview" opens the preview at its first use, follows the panel, and plays
// what the MIDI input hears while its option is on.
TEST_F(LiveEditingTest, ThePreviewFollowsThePanelAndTheMidiInput)
{
    audio::OfflineAudioOutput* sound = nullptr;
    form = std::make_unique<MainWindow>(WindowSeams{
        .midiBackend = backend,
        .showMessage = [](const QString&) {},
        .audioOutput = [&sound] {
            auto output = std::make_unique<audio::OfflineAudioOutput>();
            sound = output.get();
            return output;
        }});
    openPorts(*form);
    EXPECT_EQ(form->previewWindow(), nullptr);  // nothing of it before it is asked for
    auto* toggle = child<QPushButton>("CmdPreview");
    toggle->click();
    PreviewWindow* preview = form->previewWindow();
    ASSERT_NE(preview, nullptr);
    EXPECT_TRUE(preview->isVisible());
    ASSERT_NE(sound, nullptr);

    form->findChild<QPushButton*>(QStringLiteral("CmdInitVoice"))->click();  // an audible sine
    auto* playMidi = preview->findChild<QCheckBox*>();
    ASSERT_NE(playMidi, nullptr);
    if (!preview->playsMidiInput())
        playMidi->click();
    backend->deliver("PSS-680", {0x90, 69, 100});
    QTRY_VERIFY_WITH_TIMEOUT(loudestOf(*sound, 8) > 0.01f, 5000);
    backend->deliver("PSS-680", {0x80, 69, 0});
    // The note off reaches the preview, and the release dies away.
    QTRY_VERIFY_WITH_TIMEOUT(((void)loudestOf(*sound, 400), loudestOf(*sound, 8) < 0.001f), 5000);

    // The carrier turned down on the panel: a held note follows at once.
    preview->noteOn(69, 100);
    (void)loudestOf(*sound, 8);
    child<QScrollBar>("HScroll25")->setValue(0);
    QTRY_VERIFY_WITH_TIMEOUT(((void)loudestOf(*sound, 40), loudestOf(*sound, 8) < 0.001f), 5000);

    toggle->click();
    EXPECT_FALSE(preview->isVisible());
}

}  // namespace
}  // namespace velmora
