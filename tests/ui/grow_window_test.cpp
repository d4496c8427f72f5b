// Growing voices in the main window: Mutate with locks, Randomize and Send
// keeping the same locks, Morph from A to B, and the breeder.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include <QApplication>
#include <QImage>

#include <QCheckBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QScreen>
#include <QTest>

#include "audio/audio_output.h"
#include "core/panel.h"
#include "editor/edit_session.h"
#include "library/hex_text.h"
#include "midi/loopback_backend.h"
#include "midi/midi_ports.h"
#include "random/randomizer.h"
#include "ui/grow_window.h"
#include "access_keys.h"
#include "ui/main_window.h"
#include "ui/port_control.h"
#include "ui/preview_window.h"
#include "worked_example.h"

namespace velmora {
namespace {

// Controls and their ranges as the keyboard has them, written out by hand.
struct Range {
    // Object name of the slider, as findControl knows it.
    const char* control;
    // Inclusive bounds of the slider's values; a mutation bound is a share of max minus min.
    int min, max;
    // True for carrier controls, which a locked carrier group must leave untouched.
    bool carrier;
};
// Seven sliders spread over the modulator, the carrier and the global group, with ranges from 0 to
// 15 up to 0 to 127.
constexpr Range kRanges[] = {
    {"HScroll24", 0, 99, false},  // modulator total level
    {"HScroll25", 0, 99, true},   // carrier total level
    {"HScroll3", 0, 15, false},   // modulator multiplicator
    {"HScroll11", 0, 63, false},  // modulator attack rate
    {"HScroll12", 0, 63, true},   // carrier attack rate
    {"HScroll19", 0, 15, false},  // modulator release rate
    {"HScroll23", 0, 127, false}, // vibrato delay
};

// Reads a control's number from a snapshot by object name. An unknown name dereferences an empty
// lookup.
int valueOf(const PanelSnapshot& panel, const char* control)
{
    return numberOf(panel, *findControl(control));
}

// A Mersenne Twister seeded with 680 feeds every random draw, so mutations, randomizing and
// breeding give the same values on each run.
class SeededDraws : public RandomSource {
public:
    // Each draw falls in [0, 1), as uniform_real_distribution never returns its upper bound.
    double draw() override { return unit(engine); }
    std::mt19937 engine{680};
    std::uniform_real_distribution<double> unit{0.0, 1.0};
};

class GrowWindowTest : public testing::Test {
public:
    void SetUp() override
    {
        // askName answers every naming prompt with the proposed name plus " kept", which the
        // breeder test later finds in the status text.
        form = std::make_unique<MainWindow>(WindowSeams{
            .midiBackend = backend,
            .showMessage = [](const QString&) {},
            .randomSource = std::make_unique<SeededDraws>(),
            .collectionPath = std::nullopt,
            .audioOutput = [] { return std::make_unique<audio::OfflineAudioOutput>(); },
            .askName = [](const QString&, const QString& proposed) { return std::optional<QString>(proposed + " kept"); }});
        // The output port is opened so that Randomize and Send has somewhere to send.
        form->ports().output().open(0);
        form->appendEntry(QStringLiteral("EXAMPLE"), kWorkedExampleText);
        form->selectEntry(0);  // the worked example on the panel
        // The grow window only exists after showGrow, so its pointer is taken afterwards and
        // checked.
        form->showGrow();
        grow = form->growWindow();
        ASSERT_NE(grow, nullptr);
    }

    // A loopback backend with one output named "PSS-680" and no inputs.
    std::shared_ptr<midi::LoopbackBackend> backend =
        std::make_shared<midi::LoopbackBackend>(std::vector<std::string>{}, std::vector<std::string>{"PSS-680"});
    std::unique_ptr<MainWindow> form;
    GrowWindow* grow = nullptr;
};

// At 200 % on a 1600x1200 screen (800x600 as the window is laid out, the
// size of the test's screen) the window ran off it.
TEST_F(GrowWindowTest, TheWindowOpensWithinTheScreen)
{
    grow->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(grow));
    const QRect area = grow->screen()->availableGeometry();
    // The whole frame, title bar included, must fit inside the screen's available area.
    EXPECT_TRUE(area.contains(grow->frameGeometry())) << grow->width() << "x" << grow->height();
}

// No command of the window had an access key.
TEST_F(GrowWindowTest, EachCommandHasAnAccessKeyOfItsOwn)
{
    // The eight children are played by the keys 1 to 8.
    const auto keys = test::accessKeys(*grow, QRegularExpression(QStringLiteral("^\\d( picked)?$")));
    // The map holds the captions that have no access key under the empty key, and there must be
    // none. The at() in the message runs only when that count is not zero, since gtest streams a
    // message only on failure.
    EXPECT_EQ(keys.count(QString()), 0u) << "without a key: " << keys.at(QString()).join(", ").toStdString();
    // Each key must belong to exactly one caption.
    for (const auto& [key, captions] : keys)
        EXPECT_EQ(captions.size(), 1) << key.toStdString() << " is shared by " << captions.join(", ").toStdString();

    grow->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(grow));
    auto* carrier = grow->findChild<QCheckBox*>(QStringLiteral("lockCarrier"));
    ASSERT_NE(carrier, nullptr);
    // The tick is awaited below rather than read at once, because the key clicks the box only
    // after a short delay.
    QTest::keyClick(grow, Qt::Key_C, Qt::AltModifier);
    // A key clicks as the mouse would, the box shown pressed for a moment first.
    EXPECT_TRUE(QTest::qWaitFor([&] { return carrier->isChecked(); }, 1000)) << "Alt+C ticks the Carrier lock";
}

TEST_F(GrowWindowTest, MutateMovesNothingLockedNothingBeyondTheAmountAndIsOneUndoStep)
{
    // Group 1 is the carrier. Only carrier rows of kRanges must stay put.
    grow->lockGroup(1, true);  // the carrier
    // At 10 % each slider may move by at most a tenth of its span, rounded. For example 0 to 99
    // gives 9.9, so 10; 0 to 15 gives 1.5, so 2; and 0 to 127 gives 12.7, so 13.
    grow->setAmountPercent(10);
    for (int step = 0; step < 20; ++step) {
        const PanelSnapshot before = form->session().panel();
        const int undoable = form->history().index();
        grow->mutate();
        const PanelSnapshot after = form->session().panel();
        // Each mutate call must add exactly one history step.
        EXPECT_EQ(form->history().index(), undoable + 1);
        for (const Range& range : kRanges) {
            const int moved = std::abs(valueOf(after, range.control) - valueOf(before, range.control));
            if (range.carrier)
                EXPECT_EQ(moved, 0) << range.control << " is locked";
            else
                EXPECT_LE(moved, std::lround(0.1 * (range.max - range.min))) << range.control;
        }
    }
    const PanelSnapshot mutated = form->session().panel();
    // Undo takes back the last of the 20 mutations.
    form->session().undo();
    EXPECT_NE(form->session().panel(), mutated);
}

TEST_F(GrowWindowTest, RandomizeAndSendKeepsWhatIsLocked)
{
    // Group 2 covers the envelopes, which include the three rate sliders checked below.
    grow->lockGroup(2, true);  // the envelopes
    const PanelSnapshot before = form->session().panel();
    form->findChild<QPushButton*>(QStringLiteral("RANDOMIZATOR"))->click();
    const PanelSnapshot after = form->session().panel();
    for (const char* rate : {"HScroll11", "HScroll12", "HScroll19"})
        EXPECT_EQ(valueOf(after, rate), valueOf(before, rate)) << rate;
    EXPECT_NE(after, before) << "what is not locked is drawn anew";
}

TEST_F(GrowWindowTest, MorphGoesFromAToBAndADragIsOneUndoStep)
{
    const PanelSnapshot a = form->session().panel();
    grow->chooseMorphVoice(GrowWindow::MorphEnd::A, GrowWindow::VoiceSource::Panel);
    PanelSnapshot b = a;
    // B differs from A in carrier total level only. A value above 50 becomes 11, any other becomes
    // 91, so the two ends never match.
    numberOf(b, *findControl("HScroll25")) = static_cast<std::int16_t>(valueOf(a, "HScroll25") > 50 ? 11 : 91);
    form->session().setPanel(b);
    grow->chooseMorphVoice(GrowWindow::MorphEnd::B, GrowWindow::VoiceSource::Panel);
    // Recorded after setPanel, so the one extra step expected below belongs to the morph alone.
    const int undoable = form->history().index();
    // Five positions of the morph slider are sent in turn, as a drag would send them.
    for (const int percent : {0, 25, 50, 75, 100}) {
        grow->morphTo(percent);
        if (percent == 0) {
            // At 0 % the panel must hold A's value.
            EXPECT_EQ(valueOf(form->session().panel(), "HScroll25"), valueOf(a, "HScroll25"));
        }
    }
    // After 100 % the panel must hold B's value, and the five calls must have merged into a single
    // step.
    EXPECT_EQ(valueOf(form->session().panel(), "HScroll25"), valueOf(b, "HScroll25"));
    EXPECT_EQ(form->history().index(), undoable + 1) << "the slider's steps merge";
}

TEST_F(GrowWindowTest, AMorphEndIsTakenFromTheSelectedLibraryEntry)
{
    // Init Voice makes the panel differ from the worked example, so each end of the morph can be
    // told apart.
    form->findChild<QPushButton*>(QStringLiteral("CmdInitVoice"))->click();
    const PanelSnapshot start = form->session().panel();
    grow->chooseMorphVoice(GrowWindow::MorphEnd::A, GrowWindow::VoiceSource::Panel);
    grow->chooseMorphVoice(GrowWindow::MorphEnd::B, GrowWindow::VoiceSource::Library);  // the worked example
    EXPECT_EQ(grow->findChild<QLabel*>(QStringLiteral("morphEnds"))->text(),
              QStringLiteral("A: the panel's voice; B: \"EXAMPLE\""));
    grow->morphTo(100);
    // 100 is the worked example's vibrato delay, so at 100 % the panel carries end B.
    EXPECT_EQ(valueOf(form->session().panel(), "HScroll23"), 100) << "the worked example's vibrato delay";
    grow->morphTo(0);
    // Back at 0 % the panel must equal the init voice exactly, not just nearly.
    EXPECT_EQ(form->session().panel(), start);
}

TEST_F(GrowWindowTest, TheBreederPlaysItsChildrenAndBreedsThePicked)
{
    const PanelSnapshot parent = form->session().panel();
    grow->setAmountPercent(20);
    // Breeding from the panel gives eight children. At 20 % of 0 to 99, that is 19.8, no child's
    // modulator total level may stray more than 20 from the parent.
    grow->breedFromPanel();
    ASSERT_EQ(grow->children().size(), 8u);
    for (const PanelSnapshot& child : grow->children())
        EXPECT_LE(std::abs(valueOf(child, "HScroll24") - valueOf(parent, "HScroll24")), 20);

    // Holding key 3 plays a child through the preview window until the key is released.
    QTest::keyPress(grow, Qt::Key_3);
    ASSERT_NE(form->previewWindow(), nullptr);
    EXPECT_TRUE(form->previewWindow()->auditioning());
    QTest::keyRelease(grow, Qt::Key_3);
    EXPECT_FALSE(form->previewWindow()->auditioning());
    EXPECT_EQ(form->session().panel(), parent) << "playing a child leaves the panel";

    // Checking a child button marks that child as picked, so it becomes a parent of the next
    // generation.
    grow->findChild<QPushButton*>(QStringLiteral("child2"))->setChecked(true);
    grow->findChild<QPushButton*>(QStringLiteral("child5"))->setChecked(true);
    const std::vector<PanelSnapshot> first = grow->children();
    grow->breedPicked();
    EXPECT_EQ(grow->generations(), 2);
    const std::vector<PanelSnapshot> second = grow->children();
    // Going back to the previous generation is itself a history step, and the first undo below
    // takes it back.
    grow->previousGeneration();
    EXPECT_EQ(grow->children(), first);
    // Each generation is a step of the editor's history, undone from the grow window's keys.
    QTest::keySequence(grow, QKeySequence::Undo);
    EXPECT_EQ(grow->children(), second);
    EXPECT_EQ(grow->status(), QStringLiteral("Undone: Previous generation"));
    QTest::keySequence(grow, QKeySequence::Undo);
    EXPECT_EQ(grow->children(), first);
    EXPECT_EQ(form->session().panel(), parent) << "breeding never touched the panel";
    // Ctrl+Shift+Z redoes the breeding, and previousGeneration then returns to the first
    // generation once more.
    QTest::keySequence(grow, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z));
    EXPECT_EQ(grow->children(), second);
    grow->previousGeneration();

    // The test expects the child played here, index 4, to be the one that childToLibrary and
    // childToPanel use. The status numbers it from 1, as child 5.
    grow->playChild(4);
    grow->stopChild();
    const int entries = form->library().count();
    grow->childToLibrary();
    EXPECT_EQ(form->library().count(), entries + 1);
    EXPECT_EQ(grow->status(), QStringLiteral("Child 5 of generation 1 kept is in the library")) << "the name given";
    grow->childToPanel();
    EXPECT_EQ(form->session().panel(), first[4]);
}

// A lock set after a generation was bred still holds when a child goes to
// the panel: the lock box promises that what it names stays.
TEST_F(GrowWindowTest, AChildPutOnThePanelKeepsWhatIsLockedNow)
{
    const PanelSnapshot before = form->session().panel();
    // At 100 % the children can move far from the parent, so the modulator check below is not
    // expected to come out equal by chance.
    grow->setAmountPercent(100);
    grow->breedFromPanel();
    // The lock is set only after breeding. The children already hold changed carrier values, so
    // the lock has to act when a child is put on the panel.
    grow->lockGroup(1, true);  // the carrier, after breeding
    // Key 6 is expected to choose the child that childToPanel puts on the panel.
    QTest::keyClick(grow, Qt::Key_6);
    grow->childToPanel();
    const PanelSnapshot after = form->session().panel();
    for (const char* carrier : {"HScroll25", "HScroll12"})
        EXPECT_EQ(valueOf(after, carrier), valueOf(before, carrier)) << carrier << " is locked";
    EXPECT_NE(valueOf(after, "HScroll24"), valueOf(before, "HScroll24")) << "the modulator came from the child";
}

// Ticking Carrier left the carrier entries of the list unticked; a picked
// child showed only as a shade; no generation number was shown.
TEST_F(GrowWindowTest, TheLockListFollowsItsGroupAndTheBreederSaysWhatIsPickedAndWhichGeneration)
{
    auto* list = grow->findChild<QListWidget*>(QStringLiteral("controlLocks"));
    ASSERT_NE(list, nullptr);
    // Collects the text of each checked row in the lock list.
    const auto ticked = [list] {
        QStringList names;
        for (int row = 0; row < list->count(); ++row)
            if (list->item(row)->checkState() == Qt::Checked)
                names << list->item(row)->text();
        return names;
    };
    grow->lockGroup(1, true);  // the carrier
    EXPECT_TRUE(ticked().contains(QStringLiteral("Carrier: total level"))) << ticked().join(", ").toStdString();
    EXPECT_FALSE(ticked().contains(QStringLiteral("Modulator: total level")));
    grow->lockGroup(1, false);
    // Unlocking the group must clear every row it ticked.
    EXPECT_TRUE(ticked().isEmpty());

    auto* generation = grow->findChild<QLabel*>(QStringLiteral("generation"));
    EXPECT_EQ(generation->text(), "No generation yet");
    grow->breedFromPanel();
    EXPECT_EQ(generation->text(), "Generation 1");
    grow->findChild<QPushButton*>(QStringLiteral("child3"))->setChecked(true);
    // A picked child says so in its caption, not only by how the button is shaded.
    EXPECT_EQ(grow->findChild<QPushButton*>(QStringLiteral("child3"))->text(), "3 picked");
    grow->breedPicked();
    EXPECT_EQ(generation->text(), "Generation 2");
    // After breeding, the new generation starts with no child picked.
    EXPECT_EQ(grow->findChild<QPushButton*>(QStringLiteral("child3"))->text(), "3");
    form->session().undo();
    // Undoing the breeding brings the generation label back with it.
    EXPECT_EQ(generation->text(), "Generation 1");
}

// WCAG's relative luminance of a colour, and the contrast of two.
double luminance(QColor colour)
{
    const auto linear = [](double channel) {
        // Turns an sRGB channel in 0..1 into linear light. Values up to 0.03928 follow the
        // straight segment, and higher ones the 2.4 power curve.
        return channel <= 0.03928 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
    };
    // The weights for red, green and blue add up to 1, so white gives luminance 1 and black gives
    // 0.
    return 0.2126 * linear(colour.redF()) + 0.7152 * linear(colour.greenF()) + 0.0722 * linear(colour.blueF());
}

double contrast(QColor a, QColor b)
{
    const double lighter = std::max(luminance(a), luminance(b));
    const double darker = std::min(luminance(a), luminance(b));
    // Adding 0.05 to each side keeps the ratio finite. It runs from 1 for equal colours to 21 for
    // white on black, that is 1.05 / 0.05.
    return (lighter + 0.05) / (darker + 0.05);
}

// On a dark desktop the lock list's unticked boxes could hardly be seen: their
// outline must stand out from the list as a control does (3:1, as WCAG asks).
TEST(GrowWindowOnADarkDesktopTest, AnUntickedLockShowsItsBox)
{
    // The application palette is saved and put back at the end, so other tests do not run dark.
    const QPalette before = QApplication::palette();
    QPalette dark;
    dark.setColor(QPalette::Window, QColor(0x35, 0x35, 0x35));
    dark.setColor(QPalette::WindowText, Qt::white);
    dark.setColor(QPalette::Base, QColor(0x2a, 0x2a, 0x2a));
    dark.setColor(QPalette::AlternateBase, QColor(0x35, 0x35, 0x35));
    dark.setColor(QPalette::Text, Qt::white);
    dark.setColor(QPalette::Button, QColor(0x35, 0x35, 0x35));
    dark.setColor(QPalette::ButtonText, Qt::white);
    QApplication::setPalette(dark);
    {
        auto backend = std::make_shared<midi::LoopbackBackend>(std::vector<std::string>{}, std::vector<std::string>{"PSS-680"});
        MainWindow form(WindowSeams{.midiBackend = backend,
                                    .showMessage = [](const QString&) {},
                                    .collectionPath = std::nullopt,
                                    .audioOutput = [] { return std::make_unique<audio::OfflineAudioOutput>(); }});
        form.showGrow();
        GrowWindow& grow = *form.growWindow();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&grow));
        auto* list = grow.findChild<QListWidget*>(QStringLiteral("controlLocks"));
        // Only the first row is scanned, over a square at its left edge as wide as the row is
        // high.
        const QRect first = list->visualItemRect(list->item(0));
        const QImage shown = list->viewport()->grab().toImage();
        // Starts at 1, the contrast of two equal colours, so the maximum found can only be that or
        // higher.
        double most = 1.0;
        for (int y = first.top(); y <= first.bottom(); ++y)
            for (int x = first.left(); x < first.left() + first.height(); ++x)
                most = std::max(most, contrast(shown.pixelColor(x, y), list->palette().color(QPalette::Base)));
        // At least one pixel of that square must reach 3:1 against the list's base colour.
        EXPECT_GE(most, 3.0) << "the box's outline against the list";
    }
    QApplication::setPalette(before);
}

}  // namespace
}  // namespace velmora
