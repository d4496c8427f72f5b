#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "core/pack.h"
#include "core/unpack.h"
#include "library/hex_text.h"
#include "list_view_driver.h"
#include "midi/loopback_backend.h"
#include "midi/midi_ports.h"
#include "ui/port_control.h"
#include "ui/main_window.h"
#include "worked_example.h"

namespace velmora {
namespace {

using namespace std::chrono_literals;
using midi::Bytes;

// What an undo must give back exactly: the voice as Editor to Message would
// pack it (the panel with the carried slots behind it) and the library.
struct Seen {
    std::string voiceBytes;
    std::vector<LibraryEntry> entries;
    bool operator==(const Seen&) const = default;
};

void PrintTo(const Seen& seen, std::ostream* out)
{
    *out << seen.voiceBytes << " with " << seen.entries.size() << " entries";
    for (const LibraryEntry& entry : seen.entries)
        *out << " [" << entry.line << ": " << entry.text << "]";
}

class EditHistoryTest : public testing::Test {
public:  // the cases of a table drive the fixture
    void SetUp() override
    {
        form.ports().input().open(0);
        form.ports().output().open(0);
        form.selectEntry(form.appendEntry(QStringLiteral("entry"), kWorkedExampleText).value());
        form.history().clear();
    }

    WindowSeams seams()
    {
        return {.midiBackend = backend,
                .chooseFile = [this](const FileDialogRequest&) { return answer; },
                .showMessage = [](const QString&) {},
                .randomSource = std::make_unique<FixedDraws>(0.75),
                .noticeAutoClose = 50ms};
    }

    Seen seen() const
    {
        VoiceBuffer voice = form.voiceBuffer();
        packVoice(form.panel().snapshot(), voice);
        return {dumpHexText(voice), form.library().entries()};
    }

    template <typename Widget>
    Widget* child(const char* name) const
    {
        auto* widget = form.findChild<Widget*>(QString::fromLatin1(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }
    void press(const char* name) const { child<QPushButton>(name)->click(); }
    QScrollBar* slider(const char* name) const { return child<QScrollBar>(name); }
    QString status() const { return child<QLabel>("LblInQueue")->text(); }

    std::shared_ptr<midi::LoopbackBackend> backend =
        std::make_shared<midi::LoopbackBackend>(std::vector<std::string>{"PSS-680"}, std::vector<std::string>{"PSS-680"});
    QTemporaryDir dir;
    std::optional<QString> answer;
    MainWindow form{seams()};
    ListViewDriver list{form};
};

// Each kind of change is one step: undo gives back the voice and the library
// byte for byte, redo the changed ones.
TEST_F(EditHistoryTest, UndoAndRedoOfEveryKindOfChange)
{
    const QString file = dir.filePath(QStringLiteral("voice.syx"));
    {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        const Bytes bytes = HexTextToBytes(kWorkedExampleText);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
    }
    using Step = std::function<void(EditHistoryTest&)>;
    const Step nothing = [](EditHistoryTest&) {};
    const struct {
        const char* what;
        Step prepare;  // not part of the step
        Step change;
    } cases[] = {
        {"a slider dragged over several values", nothing, [](EditHistoryTest& t) {
             for (int value = 41; value <= 50; ++value)
                 t.slider("HScroll11")->setValue(value);
         }},
        {"a check box", nothing, [](EditHistoryTest& t) { t.child<QCheckBox>("Check3")->click(); }},
        {"a wave list", nothing, [](EditHistoryTest& t) { t.child<QComboBox>("Combo3")->setCurrentIndex(3); }},
        {"Init Voice", nothing, [](EditHistoryTest& t) { t.press("CmdInitVoice"); }},
        {"Editor to Message", [](EditHistoryTest& t) { t.slider("HScroll23")->setValue(7); },
         [](EditHistoryTest& t) { t.press("Command1"); }},
        {"decoding an entry",
         [](EditHistoryTest& t) {
             t.form.appendEntry(QStringLiteral("start-up voice"), "F0 43 76 0 5 0 0 0 0 0 6 3 6 3 F7");
         },
         [](EditHistoryTest& t) { t.list.click(t.form.library().count() - 1); }},
        {"Clear List", nothing, [](EditHistoryTest& t) { t.press("Command7"); }},
        {"an entry received", [](EditHistoryTest& t) { t.form.ports().input().start(); },
         [](EditHistoryTest& t) {
             const int count = t.form.library().count();
             t.backend->deliver("PSS-680", {0xF0, 0x01, 0xF7});
             QTRY_COMPARE_WITH_TIMEOUT(t.form.library().count(), count + 1, 5000);
             t.form.ports().input().stop();  // what the window sends later must not come back as received
         }},
        {"an entry opened", nothing, [file](EditHistoryTest& t) {
             t.answer = file;
             t.press("Command5");
         }},
        {"Randomize and Send", nothing, [](EditHistoryTest& t) {
             QSignalSpy sent(&t.form.ports().output(), &midi::MidiOutput::OutputDone);
             t.press("RANDOMIZATOR");
             ASSERT_TRUE(sent.wait(5000));
         }},
        {"New Entry", nothing, [](EditHistoryTest& t) { t.press("CmdNewEntry"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.prepare(*this);
        form.history().clear();
        const Seen before = seen();
        c.change(*this);
        const Seen after = seen();
        ASSERT_NE(after, before);
        EXPECT_EQ(form.history().count(), 1);

        form.session().undo();
        EXPECT_EQ(seen(), before);
        form.session().redo();
        EXPECT_EQ(seen(), after);
        form.session().undo();
        answer.reset();
    }
}

TEST_F(EditHistoryTest, TheKeysUndoAndRedo)
{
    form.show();
    QApplication::setActiveWindow(&form);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    const Seen before = seen();
    slider("HScroll24")->setFocus();
    QTest::keyClick(slider("HScroll24"), Qt::Key_Right);
    QTest::keyClick(slider("HScroll24"), Qt::Key_Right);
    const Seen after = seen();
    EXPECT_EQ(form.history().count(), 1);  // a run of arrow-key steps on one control is one step

    QTest::keyClick(&form, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(seen(), before);
    QTest::keyClick(&form, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(seen(), after);
    QTest::keyClick(&form, Qt::Key_Z, Qt::ControlModifier);
    QTest::keyClick(&form, Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(seen(), after);
}

TEST_F(EditHistoryTest, DecodingOverEditsSaysHowToGetThemBack)
{
    slider("HScroll23")->setValue(3);
    const Seen edited = seen();
    list.click(0);  // the entry again: decoded over the edit
    EXPECT_EQ(slider("HScroll23")->value(), 100);
    EXPECT_EQ(status(), " Edits replaced: Ctrl+Z undoes");
    form.session().undo();
    EXPECT_EQ(seen(), edited);
}

TEST_F(EditHistoryTest, CompareSwapsToTheVoiceAsDecodedAndBackByteForByte)
{
    const Seen decoded = seen();
    slider("HScroll11")->setValue(12);
    child<QCheckBox>("Check6")->click();
    const Seen edited = seen();

    press("CmdCompare");
    EXPECT_TRUE(form.comparing());
    EXPECT_EQ(seen(), decoded);
    press("CmdCompare");
    EXPECT_FALSE(form.comparing());
    EXPECT_EQ(seen(), edited);

    // Editing while comparing goes on from the voice shown.
    press("CmdCompare");
    slider("HScroll12")->setValue(5);
    EXPECT_FALSE(form.comparing());
    EXPECT_EQ(slider("HScroll11")->value(), 40);
    EXPECT_EQ(slider("HScroll12")->value(), 5);
}

TEST_F(EditHistoryTest, NewEntryStoresThePanelAsAnEntryAndSelectsIt)
{
    press("CmdInitVoice");
    press("CmdNewEntry");
    ASSERT_EQ(form.library().count(), 2);
    EXPECT_EQ(form.selectedEntry(), 1);
    EXPECT_EQ(list.line(1), "New voice 1 Length=72");
    VoiceBuffer voice = form.voiceBuffer();
    packVoice(form.panel().snapshot(), voice);
    EXPECT_EQ(form.library().text(1), dumpHexText(voice));
}

// Tab walks the modulator column, then the carrier column, then the global
// group, the library and the commands; it never stays stuck in one place.
TEST_F(EditHistoryTest, TabFollowsThePanel)
{
    form.show();
    QApplication::setActiveWindow(&form);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    child<QComboBox>("combobank")->setFocus();
    QStringList walked;
    for (int step = 0; step < 80; ++step) {
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        QString name = focus->objectName();
        if (name.isEmpty() && focus->parentWidget())
            name = focus->parentWidget()->objectName();  // the line edit of an editable list
        walked << name;
        QTest::keyClick(focus, Qt::Key_Tab);
    }
    const auto at = [&](const char* name) { return walked.indexOf(QString::fromLatin1(name)); };
    // The modulator's column top to bottom, then the carrier's.
    EXPECT_LT(at("combobank"), at("HScroll1"));
    EXPECT_LT(at("HScroll1"), at("Check1"));
    EXPECT_LT(at("Check1"), at("HScroll3"));
    EXPECT_LT(at("HScroll24"), at("Combo2"));
    EXPECT_LT(at("HScroll26"), at("HScroll2"));
    EXPECT_LT(at("HScroll2"), at("HScroll22"));
    EXPECT_LT(at("HScroll22"), at("Check5"));
    EXPECT_LT(at("HScroll28"), at("HScroll29"));
    EXPECT_LT(at("Check8"), at("ListSysex"));
    EXPECT_LT(at("ListSysex"), at("Command5"));
    EXPECT_LT(at("Command7"), at("Command6"));
    EXPECT_LT(at("CmdCompare"), at("commExit"));
    EXPECT_GE(at("commExit"), 0);
    // Play and Live are reached where they stand, not after "E X I T".
    EXPECT_EQ(at("CmdPlay"), at("CmdCompare") + 1);
    EXPECT_EQ(at("CmdCollection"), at("CmdPlay") + 1);
    EXPECT_EQ(at("CheckLive"), at("Command9") + 1);
    // Banks stands between Live and "E X I T".
    EXPECT_EQ(at("CmdBanks"), at("CheckLive") + 1);
    EXPECT_EQ(at("commExit"), at("CmdBanks") + 1);
}

// Screen readers read each list by its caption, not by the text it shows ("Form", "Bank").
TEST_F(EditHistoryTest, EveryListIsNamedByItsCaption)
{
    for (const char* name : {"combobank", "Combo2", "Combo3"}) {
        auto* box = child<QComboBox>(name);
        EXPECT_FALSE(box->accessibleName().isEmpty()) << name;
        EXPECT_EQ(box->lineEdit()->accessibleName(), box->accessibleName()) << name;
    }
    EXPECT_EQ(child<QComboBox>("Combo3")->lineEdit()->accessibleName(), "Sine table form, carrier");
}

// From nothing to a sent voice with the keyboard alone.
TEST_F(EditHistoryTest, AVoiceBuiltFromInitAndSentByKeyboardAlone)
{
    form.show();
    QApplication::setActiveWindow(&form);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    // An access key presses its button as a click would, a moment later.
    QTest::keyClick(&form, Qt::Key_I, Qt::AltModifier);  // Init Voice
    QTRY_COMPARE_WITH_TIMEOUT(slider("HScroll25")->value(), 99, 5000);

    // To the modulator's total level: typed in its value field.
    QWidget* focus = slider("HScroll24");
    focus->setFocus();
    QTest::keyClick(focus, Qt::Key_Return);
    auto* field = form.findChild<QLineEdit*>(QStringLiteral("ctm6Field"));
    ASSERT_NE(field, nullptr);
    QTest::keyClicks(field, "35");
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(slider("HScroll24")->value(), 35);
    EXPECT_EQ(child<QLabel>("ctm6")->text(), "35");
    QTest::keyClick(slider("HScroll24"), Qt::Key_End);
    EXPECT_EQ(slider("HScroll24")->value(), 99);
    QTest::keyClick(slider("HScroll24"), Qt::Key_PageDown);
    EXPECT_EQ(slider("HScroll24")->value(), 87);  // an eighth of the range
    QTest::keyClick(slider("HScroll24"), Qt::Key_Left);
    EXPECT_EQ(slider("HScroll24")->value(), 86);

    QTest::keyClick(&form, Qt::Key_N, Qt::AltModifier);  // New Entry, selected
    QTRY_COMPARE_WITH_TIMEOUT(form.selectedEntry(), 1, 5000);
    const std::size_t before = backend->sent().size();
    QSignalSpy sent(&form.ports().output(), &midi::MidiOutput::OutputDone);
    QTest::keyClick(&form, Qt::Key_F, Qt::AltModifier);  // Send from Editor
    ASSERT_TRUE(sent.wait(5000));

    VoiceBuffer voice = form.voiceBuffer();
    packVoice(form.panel().snapshot(), voice);
    const std::vector<Bytes> out = backend->sent();
    ASSERT_EQ(out.size(), before + 2);
    EXPECT_EQ(out[before], HexTextToBytes(dumpHexText(voice)));
    EXPECT_EQ(out[before + 1], (Bytes{0xC0, 0x66}));  // the bank the panel kept: BANK 3
}

}  // namespace
}  // namespace velmora
