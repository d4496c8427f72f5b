/*
 * Checks the main window's control panel as the user first sees it. Every control from
 * panelControls() is checked for its place (twips turned into pixels), its range, its start-up
 * value and its value label, and snapshots are checked to read back what was applied. The tests
 * also cover how the window scales when resized, that no caption is cut, that access keys are
 * drawn underlined, the colours on a dark desktop, and the short wave names shown in the closed
 * carrier box. The fixture builds a new MainWindow for each test, and child<>() finds its widgets
 * by captionText of a control name.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QPushButton>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QSet>
#include <QTest>

#include "core/pack.h"
#include "ui/panel_layout.h"
#include "ui/panel_view.h"
#include "ui/command_button.h"
#include "ui/main_window.h"
#include "ui/twips.h"
#include "text_fit.h"

namespace velmora {
namespace {

class PanelViewTest : public testing::Test {
protected:
    // child<>() reports a missing widget with its name but lets the test go on; callers that go on
    // to dereference the result use ASSERT themselves.
    template <typename Widget>
    Widget* child(std::string_view name)
    {
        auto* widget = form.findChild<Widget*>(captionText(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }

    // The slider's place gives the name of its value label, for example HScroll23's is "ctg1".
    // findControl is dereferenced without a check, so the name must be a real control.
    QString valueLabelOf(std::string_view sliderName)
    {
        return child<QLabel>(placeOf(*findControl(sliderName)).valueLabel)->text();
    }

    MainWindow form;
};

// Places written out by hand from the layout's twips, at 15 twips a pixel.
TEST_F(PanelViewTest, ControlsStandWhereTheLayoutPutsThem)
{
    // For example HScroll1 at 2520, 450, 975 x 225 twips becomes 168, 30, 65 x 15 pixels.
    const struct {
        const char* name;
        QRect place;
    } cases[] = {
        {"combobank", {12, 6, 73, 21}},       // 180,90 1095x315
        {"HScroll1", {168, 30, 65, 15}},      // 2520,450 975x225
        {"HScroll2", {276, 30, 65, 15}},      // 4140,450
        {"Check1", {168, 54, 15, 13}},        // 2520,810 225x195
        {"Combo3", {276, 222, 65, 21}},       // 4140,3330 975x315
        {"HScroll23", {666, 24, 89, 15}},     // 9990,360 1335x225
        {"HScroll37", {342, 432, 61, 13}},    // 5130,6480 915x195
        {"Check8", {360, 468, 13, 13}},       // 5400,7020 195x195
        {"LblInQueue", {516, 252, 173, 15}},  // 7740,3780 2595x225
        {"ListSysex", {432, 288, 343, 197}},  // 6480,4320 5145x2955
        {"Command2", {528, 96, 73, 33}},      // 7920,1440 1095x495
    };
    for (const auto& c : cases) {
        QWidget* widget = child<QWidget>(c.name);
        ASSERT_NE(widget, nullptr);
        EXPECT_EQ(widget->geometry(), c.place) << c.name;
    }
}

TEST_F(PanelViewTest, EveryControlStandsAtItsPlaceWithItsRangeAndStartUpValue)
{
    for (const ControlSpec& spec : panelControls()) {
        SCOPED_TRACE(std::string(spec.name));
        QWidget* widget = child<QWidget>(spec.name);
        ASSERT_NE(widget, nullptr);
        const ControlPlace& place = placeOf(spec);
        // This checks the same twips-to-pixels rule as the hand-written cases, but for every
        // control.
        EXPECT_EQ(widget->geometry(), pixelRect(place.place));
        switch (spec.kind) {
        case ControlKind::Slider: {
            auto* slider = qobject_cast<QScrollBar*>(widget);
            ASSERT_NE(slider, nullptr);
            EXPECT_EQ(slider->orientation(), Qt::Horizontal);
            EXPECT_EQ(slider->minimum(), spec.min);
            EXPECT_EQ(slider->maximum(), spec.max);
            // Every slider starts at 0, even one whose minimum is below zero, such as HScroll1's
            // -7.
            EXPECT_EQ(slider->value(), 0);
            auto* label = child<QLabel>(place.valueLabel);
            ASSERT_NE(label, nullptr);
            EXPECT_EQ(label->text(), "0");
            // The value label stands at its own x, on the same row as its slider.
            EXPECT_EQ(label->x(), pixels(place.valueLabelX));
            EXPECT_EQ(label->y(), pixels(place.place.y));
            break;
        }
        case ControlKind::CheckBox:
            ASSERT_NE(qobject_cast<QCheckBox*>(widget), nullptr);
            EXPECT_FALSE(qobject_cast<QCheckBox*>(widget)->isChecked());
            break;
        case ControlKind::ComboBox: {
            auto* combo = qobject_cast<QComboBox*>(widget);
            ASSERT_NE(combo, nullptr);
            // Combo boxes are editable, so text outside their list can be typed in; the typed-bank
            // test relies on this.
            EXPECT_TRUE(combo->isEditable());
            EXPECT_EQ(combo->currentText(), captionText(spec.initialText));
            ASSERT_EQ(combo->count(), static_cast<int>(spec.items.size()));
            for (int i = 0; i < combo->count(); ++i)
                EXPECT_EQ(combo->itemText(i), captionText(spec.items[i]));
            break;
        }
        }
    }
}

// An empty PanelSnapshot is exactly the start-up panel.
TEST_F(PanelViewTest, StartUpPanelIsTheWindowOfARestoredRun)
{
    EXPECT_EQ(form.windowTitle(), "VELMORA");
    EXPECT_EQ(form.size(), QSize(792, 551));
    EXPECT_EQ(child<QLabel>("checksumm")->text(), "CheckSumm");
    EXPECT_EQ(child<QLabel>("LabelUnknown")->text(), "Unknown parameters ");
    EXPECT_EQ(child<QLabel>("LblInQueue")->text(), " MIDI Sysex Status");
    EXPECT_EQ(form.panel().snapshot(), PanelSnapshot{});
}

TEST_F(PanelViewTest, ValueLabelFollowsChangesMadeByCode)
{
    auto* slider = child<QScrollBar>("HScroll23");
    slider->setValue(127);
    EXPECT_EQ(valueLabelOf("HScroll23"), "127");

    // Setting the value a slider already has is no change: the label is left alone.
    child<QLabel>("ctg1")->setText("untouched");
    // QScrollBar emits no valueChanged when the value stays the same, so nothing rewrites the
    // label.
    slider->setValue(127);
    EXPECT_EQ(valueLabelOf("HScroll23"), "untouched");
}

TEST_F(PanelViewTest, ValueLabelFollowsTheUsersMoves)
{
    auto* fineDetune = child<QScrollBar>("HScroll1");
    // Home moves the bar to its minimum, -7.
    QTest::keyClick(fineDetune, Qt::Key_Home);
    EXPECT_EQ(fineDetune->value(), -7);
    EXPECT_EQ(valueLabelOf("HScroll1"), "-7");

    // A click on the bar's right arrow steps it by one.
    QTest::mouseClick(fineDetune, Qt::LeftButton, {}, QPoint(fineDetune->width() - 3, fineDetune->height() / 2));
    EXPECT_EQ(fineDetune->value(), -6);
    EXPECT_EQ(valueLabelOf("HScroll1"), "-6");
}

TEST_F(PanelViewTest, TypedBankTextThatIsNoListItemPacksAsBankZero)
{
    auto* bank = child<QComboBox>("combobank");
    // The typed text replaces the selected item's text.
    bank->lineEdit()->clear();
    QTest::keyClicks(bank->lineEdit(), "bank 2");
    const PanelSnapshot panel = form.panel().snapshot();
    // The snapshot keeps the typed text as it is.
    EXPECT_EQ(panel.combos[kBankCombo], "bank 2");

    VoiceBuffer voice{};
    // Text that is no list item packs as 0 in the bank byte.
    packVoice(panel, voice);
    EXPECT_EQ(voice[kBankSlot], 0);
}

TEST_F(PanelViewTest, AppliedSnapshotReadsBackAndMovesEveryValueLabel)
{
    PanelSnapshot panel;
    for (const ControlSpec& spec : panelControls()) {
        // Each combo gets its last item, each slider its minimum and every other control its
        // maximum, so no value is the start-up one.
        if (spec.kind == ControlKind::ComboBox)
            textOf(panel, spec) = std::string(spec.items.back());
        else
            numberOf(panel, spec) = static_cast<std::int16_t>(spec.kind == ControlKind::Slider ? spec.min : spec.max);
    }
    panel.sliders[23] = 99;
    panel.combos[kCarrierWaveCombo] = "typed";

    form.panel().apply(panel);
    EXPECT_EQ(form.panel().snapshot(), panel);
    EXPECT_EQ(valueLabelOf("HScroll1"), "-7");
    EXPECT_EQ(valueLabelOf("HScroll23"), "99");
    // The last bank item sits at index 4.
    EXPECT_EQ(child<QComboBox>("combobank")->currentIndex(), 4);
    EXPECT_EQ(child<QComboBox>("Combo3")->currentIndex(), -1);
}

// Resized, the window scales the whole panel and library in proportion; back
// at its size, everything stands where the layout puts it.
TEST_F(PanelViewTest, ResizingScalesEveryControlInProportion)
{
    auto* fineDetune = child<QScrollBar>("HScroll1");
    auto* caption = child<QLabel>("F_detuneM");
    const double captionPoints = caption->font().pointSizeF();
    form.show();

    // Doubling both sides doubles every place: 168, 30, 65 x 15 becomes 336, 60, 130 x 30.
    form.resize(792 * 2, 551 * 2);
    EXPECT_EQ(fineDetune->geometry(), QRect(336, 60, 130, 30));
    EXPECT_EQ(child<QWidget>("ListSysex")->geometry(), QRect(864, 576, 686, 394));
    // Fonts scale by the same factor as the places.
    EXPECT_DOUBLE_EQ(caption->font().pointSizeF(), captionPoints * 2);

    // The height keeps the scale at 1, and the spare 792 pixels of width are split evenly, moving
    // each control 396 to the right.
    form.resize(792 * 2, 551);  // wider only: the same size, centred across the width
    EXPECT_EQ(fineDetune->geometry(), QRect(396 + 168, 30, 65, 15));

    form.resize(792, 551);
    // Below its own size the window refuses to shrink, so it stays at 792 x 551, the layout places
    // and the original font size.
    form.resize(560, 390);  // the smallest it takes is its own size, where every text fits
    EXPECT_EQ(form.size(), QSize(792, 551));
    EXPECT_EQ(fineDetune->geometry(), QRect(168, 30, 65, 15));
    EXPECT_DOUBLE_EQ(caption->font().pointSizeF(), captionPoints);
}

// Captions were cut at some sizes: every caption fits, wrapped where its
// control wraps, at the window's own size and at larger ones, odd ratios too.
TEST_F(PanelViewTest, EveryTextFitsAtEverySizeTheWindowTakes)
{
    form.show();
    // The ratios run from 1.25 on both sides up to about 2.42 x 2.18. 1111 x 700 scales width by
    // about 1.40 but height by only about 1.27.
    for (const QSize size : {QSize(792, 551), QSize(990, 689), QSize(1111, 700), QSize(1188, 827), QSize(1584, 1102),
                             QSize(1920, 1200)}) {
        SCOPED_TRACE(QStringLiteral("%1x%2").arg(size.width()).arg(size.height()).toStdString());
        form.resize(size);
        // Layout and font changes are applied through events, so they are handled before the texts
        // are measured.
        QApplication::processEvents();
        // An empty string means that no caption was found cut.
        EXPECT_EQ(text_fit::cutTextsOf(form), "");
    }
}

// The access keys were said only in tooltips: each is underlined in its
// caption, the caption's text unchanged.
TEST_F(PanelViewTest, AccessKeysAreUnderlinedInTheirCaptions)
{
    const struct {
        const char* name;
        const char* text;
        const char* drawn;
    } cases[] = {
        {"Command6", "Inspector On/Off", "Inspec&tor On/Off"},
        {"Command2", "Send from Editor", "Send &from Editor"},
        {"RANDOMIZATOR", "Randomize and Send", "R&andomize and Send"},
        {"CmdSendSysex", "Send SysEx", "Sen&d SysEx"},
        {"Command8", "SETUP", "SET&UP"},
        {"commExit", "E X I T", "E &X I T"},
        {"CmdCollection", "Voices", "&Voices"},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        auto* button = child<CommandButton>(each.name);
        EXPECT_EQ(button->text(), each.text);
        // drawnCaption marks the access key with '&' in front of it, while text() stays the plain
        // caption.
        EXPECT_EQ(button->drawnCaption(), each.drawn);
    }
    // A literal '&' in a caption is doubled so it is not read as an access key marker, and the key
    // R also gives an Alt+R shortcut.
    CommandButton ampersand(QStringLiteral("Rock & Roll"), nullptr);
    ampersand.setAccessKey(QLatin1Char('R'));
    EXPECT_EQ(ampersand.drawnCaption(), "&Rock && Roll");
    EXPECT_EQ(ampersand.shortcut(), QKeySequence(Qt::ALT | Qt::Key_R));
}

// On a dark desktop the window takes the desktop's colours instead of white.
TEST(DesktopPalette, ADarkDesktopKeepsItsColoursAndTheStatusLineItsOwn)
{
    const QPalette before = QApplication::palette();
    QPalette dark = before;
    dark.setColor(QPalette::Window, QColor(0x20, 0x20, 0x20));
    dark.setColor(QPalette::WindowText, QColor(0xe0, 0xe0, 0xe0));
    dark.setColor(QPalette::Button, QColor(0x30, 0x30, 0x30));
    dark.setColor(QPalette::ButtonText, QColor(0xe0, 0xe0, 0xe0));
    dark.setColor(QPalette::Base, QColor(0x18, 0x18, 0x18));
    dark.setColor(QPalette::Text, QColor(0xe0, 0xe0, 0xe0));
    QApplication::setPalette(dark);
    {
        MainWindow form;
        EXPECT_EQ(form.palette().color(QPalette::Window), QColor(0x20, 0x20, 0x20));
        EXPECT_EQ(form.findChild<QPushButton*>(QStringLiteral("Command2"))->palette().color(QPalette::Button),
                  QColor(0x30, 0x30, 0x30));
        auto* status = form.findChild<QLabel*>(QStringLiteral("LblInQueue"));
        // VELMORA_SCREENSHOT_DIR keeps a picture of the window on the dark desktop.
        if (const QString shots = qEnvironmentVariable("VELMORA_SCREENSHOT_DIR"); !shots.isEmpty())
            form.grab().save(shots + QStringLiteral("/dark-desktop.png"));
        // The status line keeps its green on black whatever the desktop's colours are.
        EXPECT_EQ(status->palette().color(QPalette::Window), QColor(Qt::black));
        EXPECT_EQ(status->palette().color(QPalette::WindowText), QColor(0x00, 0xff, 0x00));
    }
    QApplication::setPalette(before);
    MainWindow light;
    // With the saved palette back in place, a new window is white again.
    EXPECT_EQ(light.palette().color(QPalette::Window), QColor(Qt::white));
}

// "Sq-sine-half" showed in the closed box as "Sq-sine", another wave.
TEST_F(PanelViewTest, EveryWaveCanBeToldApartInTheClosedBox)
{
    // The window is shown so that isVisible on the short-name label means something.
    form.show();
    auto* carrier = child<QComboBox>("Combo3");
    const QStringList waves{"Sine", "Sq-sine", "Sine-half", "Sq-sine-half"};
    QStringList shown;
    for (const QString& wave : waves) {
        SCOPED_TRACE(wave.toStdString());
        carrier->setCurrentIndex(carrier->findText(wave));
        auto* shortName = carrier->findChild<QLabel*>(QStringLiteral("Combo3Shown"));
        ASSERT_NE(shortName, nullptr);
        // When the short-name label is visible it covers the box, so its text is what the user
        // reads; otherwise the box's own text is.
        const QString text = shortName->isVisible() ? shortName->text() : carrier->currentText();
        if (shortName->isVisible()) {
            // The short name has to fit inside the label's contents rect.
            EXPECT_LE(shortName->fontMetrics().horizontalAdvance(text), shortName->contentsRect().width())
                << text.toStdString();
        }
        shown << text;
        EXPECT_EQ(carrier->currentText(), wave) << "the value is the whole name";
        EXPECT_TRUE(carrier->toolTip().endsWith(wave)) << carrier->toolTip().toStdString();
        EXPECT_EQ(form.panel().snapshot().combos[kCarrierWaveCombo], wave.toStdString());
    }
    // All four waves must show four different texts.
    EXPECT_EQ(QSet<QString>(shown.begin(), shown.end()).size(), 4) << shown.join(", ").toStdString();
    // Typed in, the box shows what is typed.
    QApplication::setActiveWindow(&form);
    // Focus can only go to the line edit once the window is really active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    carrier->lineEdit()->setFocus();
    // Focusing the edit hides the short name, so the typed text shows instead.
    EXPECT_FALSE(carrier->findChild<QLabel*>(QStringLiteral("Combo3Shown"))->isVisible());
}

}  // namespace
}  // namespace velmora
