/*
 * Builds the edit panel on a given form and moves values between its widgets and a PanelSnapshot.
 * The constructor places fixed captions from a table, then makes one widget per ControlSpec,
 * placed by the panel_layout entry of the same name. Each slider also gets a value label and typed
 * entry. PanelView keeps each spec with its widget in controls_. snapshot reads them, show writes
 * them with showing_ set so the listener hears only the user's changes, and tabOrder sorts them
 * into groups for the Tab key.
 */
#include "panel_view.h"

#include <algorithm>
#include <functional>
#include <tuple>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QIntValidator>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QStyle>
#include <QStyleFactory>

#include "panel_layout.h"
#include "short_item_names.h"
#include "twips.h"
#include "window_place.h"

namespace velmora {
namespace {

// Value labels are as tall as their slider and wide enough for "-7" or "127".
constexpr int kValueLabelWidth = 405;

// Bold and BoldItalic use the bold caption font; Plain uses the regular one, as the small labels
// of the lower group do.
enum class CaptionStyle { Bold, Plain, BoldItalic };

struct CaptionSpec {
    std::string_view name;
    std::string_view text;
    TwipsRect place;  // a width of 0 sizes the label to its text
    CaptionStyle style = CaptionStyle::Bold;
};

// Row captions stand at the left edge, while the envelope's sub-captions (AR, D1R and the rest)
// are indented beside the ADSR heading.
constexpr int kRowCaptionX = 180, kSubCaptionX = 990;
constexpr std::string_view kChecksumLabel = "checksumm";

constexpr std::array kCaptions{
    CaptionSpec{"LabelModulator", "MODULATOR", {2520, 90, 0, 195}},
    CaptionSpec{"LabelCarrier", "CARRIER", {4230, 90, 0, 195}},
    CaptionSpec{"LabelGlobal", "GLOBAL", {8550, 90, 0, 195}},
    CaptionSpec{"F_detuneM", "Fine Detune", {kRowCaptionX, 450, 0, 195}},
    CaptionSpec{"Label3", "Coarse Detune", {kRowCaptionX, 810, 0, 195}},
    CaptionSpec{"Label5", "Frequency multiplicator", {kRowCaptionX, 1170, 0, 195}},
    CaptionSpec{"Label4", "Level key scaling HI", {kRowCaptionX, 1530, 0, 195}},
    CaptionSpec{"Label6", "Level key scaling LOW", {kRowCaptionX, 1890, 0, 195}},
    CaptionSpec{"Label7", "Rate key scaling", {kRowCaptionX, 2250, 0, 195}},
    CaptionSpec{"Label8", "Amplitude Modulation", {kRowCaptionX, 2610, 0, 195}},
    CaptionSpec{"Label18", "Total level", {kRowCaptionX, 2970, 0, 195}},
    CaptionSpec{"Label9", "Sine table form", {kRowCaptionX, 3330, 0, 195}},
    CaptionSpec{"Label10", "ADSR", {kRowCaptionX, 3780, 0, 195}},
    CaptionSpec{"Label11", "AR", {kSubCaptionX, 3780, 0, 195}},
    CaptionSpec{"Label12", "D1R", {kSubCaptionX, 4140, 0, 195}},
    CaptionSpec{"Label14", "D1L", {kSubCaptionX, 4500, 0, 195}},
    CaptionSpec{"Label13", "D2R", {kSubCaptionX, 4860, 0, 195}},
    CaptionSpec{"Label15", "RR", {kSubCaptionX, 5220, 0, 195}},
    CaptionSpec{"Label16", "SRR", {kSubCaptionX, 5580, 0, 195}},
    CaptionSpec{"Label20", "Feed back level", {kRowCaptionX, 5940, 0, 195}},
    CaptionSpec{"Label17", "Vibrato enable", {6750, 360, 0, 195}},
    CaptionSpec{"Label21", "Sustain enable", {6750, 720, 0, 195}},
    CaptionSpec{"Label22", "Vibrato delay", {8550, 360, 0, 195}},
    CaptionSpec{"Label23", "PM sens", {8550, 720, 0, 195}},
    CaptionSpec{"Label24", "AM sens", {8550, 1080, 0, 195}},
    // Wide enough for "CheckSumm = 127" in the platform's face, which runs wider than the classic one.
    CaptionSpec{kChecksumLabel, "CheckSumm", {6750, 1080, 1790, 195}},
    CaptionSpec{"LabelUnknown", "Unknown parameters ", {90, 6480, 1005, 465}, CaptionStyle::BoldItalic},
    CaptionSpec{"Label32", "d17H", {1170, 6480, 0, 195}, CaptionStyle::Plain},
    CaptionSpec{"Label33", "d17L", {2880, 6480, 0, 195}, CaptionStyle::Plain},
    CaptionSpec{"Label40", "d23L", {4680, 6480, 0, 195}, CaptionStyle::Plain},
    CaptionSpec{"Label34", "d18H", {1170, 6750, 0, 195}, CaptionStyle::Plain},
    CaptionSpec{"Label35", "d18L", {2880, 6750, 0, 195}, CaptionStyle::Plain},
    CaptionSpec{"Label50", "d15Hb2", {4680, 6750, 0, 195}, CaptionStyle::Plain},
    CaptionSpec{"Label36", "d19H", {1170, 7020, 0, 195}, CaptionStyle::Plain},
    CaptionSpec{"Label37", "d19L", {2880, 7020, 0, 195}, CaptionStyle::Plain},
    CaptionSpec{"Label51", "d16Lb3", {4680, 7020, 0, 195}, CaptionStyle::Plain},
    CaptionSpec{"Label38", "d20H", {1170, 7290, 0, 195}, CaptionStyle::Plain},
    CaptionSpec{"Label39", "d21H", {2880, 7290, 0, 195}, CaptionStyle::Plain},
};

// The line above the "Unknown parameters " group.
constexpr TwipsRect kLowerGroupLine{180, 6390, 6030, 15};

QFont fontFor(CaptionStyle style)
{
    QFont font = captionFont(style != CaptionStyle::Plain);
    font.setItalic(style == CaptionStyle::BoldItalic);
    return font;
}

// Small scroll bars read best in the classic style: its thumb sits plainly at
// the value, where newer styles crowd a 65-pixel bar with decoration.
QStyle* classicScrollBarStyle()
{
    // Made once and parented to the application, so every slider shares it for the rest of the
    // run. QPointer turns null if the style is ever destroyed, and the next call then makes
    // another. If the platform lacks this style, null is returned and sliders keep their own
    // style.
    static QPointer<QStyle> style;
    if (!style) {
        style = QStyleFactory::create(QStringLiteral("Windows"));
        if (style)
            style->setParent(qApp);
    }
    return style;
}

// Runs `close` when Escape is pressed in the watched widget.
class EscapeCloses : public QObject {
public:
    EscapeCloses(QObject* parent, std::function<void()> close) : QObject(parent), close_(std::move(close)) {}
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
            close_();
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> close_;
};

// Typing a slider's value: a double-click on its value label, or Enter while
// the slider has the focus, opens a field over the label. Enter takes the
// number (held to the slider's range); Escape or leaving the field drops it.
class ValueTyping : public QObject {
public:
    ValueTyping(QScrollBar* slider, QLabel* label) : QObject(slider), slider_(slider), label_(label)
    {
        label->installEventFilter(this);
        slider->installEventFilter(this);
        label->setToolTip(QStringLiteral("Double-click to type a value"));
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const bool doubleClick = watched == label_ && event->type() == QEvent::MouseButtonDblClick;
        const bool enterKey = watched == slider_ && event->type() == QEvent::KeyPress &&
                              (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Return ||
                               static_cast<QKeyEvent*>(event)->key() == Qt::Key_Enter);
        if (!doubleClick && !enterKey)
            return QObject::eventFilter(watched, event);
        openField();
        // Returning true swallows the double-click or the Enter, so the slider does not act on it
        // as well.
        return true;
    }

private:
    void openField()
    {
        // The field is a sibling of the label, laid over it and two pixels taller at top and
        // bottom. A new field is made for each opening and deleted in closeField.
        auto* field = new QLineEdit(label_->parentWidget());
        field->setObjectName(label_->objectName() + QStringLiteral("Field"));
        field->setAccessibleName(slider_->accessibleName() + QStringLiteral(", type a value"));
        // The validator holds typing to the slider's range, and returnPressed fires only on text
        // it accepts. The clamp below keeps the value in range in any case.
        field->setValidator(new QIntValidator(slider_->minimum(), slider_->maximum(), field));
        field->setText(QString::number(slider_->value()));
        field->selectAll();
        field->setGeometry(label_->geometry().adjusted(0, -2, 0, 2));
        field->show();
        field->setFocus();
        // Enter also ends editing, so editingFinished follows and calls closeField a second time.
        QObject::connect(field, &QLineEdit::returnPressed, this, [this, field] {
            bool number = false;
            const int value = field->text().toInt(&number);
            if (number)
                slider_->setValue(std::clamp(value, slider_->minimum(), slider_->maximum()));
            closeField(field);
        });
        QObject::connect(field, &QLineEdit::editingFinished, this, [this, field] { closeField(field); });
        field->installEventFilter(new EscapeCloses(field, [this, field] { closeField(field); }));
    }

    void closeField(QLineEdit* field)
    {
        // The "closing" property lets only the first call through. Further calls come from
        // editingFinished after Enter, and from the focus moving back to the slider, which ends
        // editing again.
        if (field->property("closing").toBool())
            return;
        field->setProperty("closing", true);
        slider_->setFocus();
        // The field is deleted later because this runs from inside the field's own signal or event
        // handler.
        field->deleteLater();
    }

    QScrollBar* slider_;
    QLabel* label_;
};

QScrollBar* makeSlider(QWidget* form, const ControlSpec& spec)
{
    auto* slider = new QScrollBar(Qt::Horizontal, form);
    if (QStyle* style = classicScrollBarStyle())
        slider->setStyle(style);
    QPalette palette = slider->palette();
    palette.setColor(QPalette::Light, QColor(0xc0, 0xc0, 0xc0));  // the groove, set off from the white window
    slider->setPalette(palette);
    slider->setRange(spec.min, spec.max);
    // The page step set below is an eighth of the range: for 0 to 127, 128 / 8 = 16. For a range
    // of four values, 4 / 8 = 0, so the floor of 2 applies.
    slider->setSingleStep(1);
    // Page Up and Down move an eighth of the range, at least two steps.
    slider->setPageStep(std::max(2, (spec.max - spec.min + 1) / 8));
    // The value follows the thumb while it is dragged, so the ear and the eye keep up with the hand.
    slider->setTracking(true);
    slider->setFocusPolicy(Qt::StrongFocus);  // arrows, Page Up and Down, Home and End
    // A scroll bar's keys move a page down the document; on a value, Left, Down and Page Down lower it.
    slider->setInvertedControls(false);

    const ControlPlace& place = placeOf(spec);
    // The label takes the slider's top and height, with its x from the layout table. It reads "0"
    // until the slider's value first changes.
    QLabel* valueLabel = makeCaption(form, place.valueLabel, "0",
                                     {place.valueLabelX, place.place.y, kValueLabelWidth, place.place.height});
    QObject::connect(slider, &QScrollBar::valueChanged, valueLabel,
                     [valueLabel](int value) { valueLabel->setText(QString::number(value)); });
    new ValueTyping(slider, valueLabel);
    return slider;
}

QComboBox* makeCombo(QWidget* form, const ControlSpec& spec)
{
    auto* combo = new QComboBox(form);
    // Editable so that a text outside the list can show, while NoInsert keeps typed text out of
    // the list. Each item's data is its index in spec.items.
    combo->setEditable(true);
    combo->setInsertPolicy(QComboBox::NoInsert);
    combo->setFont(captionFont(false));
    for (int i = 0; i < static_cast<int>(spec.items.size()); ++i)
        combo->addItem(captionText(spec.items[i]), i);
    // No item is chosen at first; the edit text shows initialText whether or not it is one of the
    // items.
    combo->setCurrentIndex(-1);
    combo->setEditText(captionText(spec.initialText));
    return combo;
}

QWidget* makeControl(QWidget* form, const ControlSpec& spec)
{
    switch (spec.kind) {
    case ControlKind::Slider:
        return makeSlider(form, spec);
    case ControlKind::CheckBox:
        return new QCheckBox(form);
    case ControlKind::ComboBox:
        return makeCombo(form, spec);
    }
    return nullptr;
}

void setComboText(QComboBox* combo, const std::string& text)
{
    // An exact, case-sensitive match selects that item. Otherwise the index is -1 and the text is
    // shown as given, so a text that differs from an item only in case stays free text.
    const int index = combo->findText(QString::fromStdString(text), Qt::MatchExactly | Qt::MatchCaseSensitive);
    combo->setCurrentIndex(index);
    if (index < 0)
        combo->setEditText(QString::fromStdString(text));
    combo->lineEdit()->setCursorPosition(0);  // a long text shows its start in the narrow box
}

}  // namespace

PanelView::PanelView(QWidget* form) : form_(form)
{
    // Captions are made first, then controls in panelControls order. That creation order is also
    // the tie order that stable_sort keeps in tabOrder.
    buildCaptions();
    for (const ControlSpec& spec : panelControls())
        buildControl(spec);
}

void PanelView::buildControl(const ControlSpec& spec)
{
    QWidget* widget = makeControl(form_, spec);
    // The object name is spec.name, the same key placeOf uses to search the layout table.
    widget->setObjectName(captionText(spec.name));
    widget->setToolTip(captionText(spec.caption));
    widget->setAccessibleName(captionText(spec.caption));
    widget->setGeometry(pixelRect(placeOf(spec).place));
    // An editable list is read by its text field: that field carries the control's name too.
    if (auto* combo = qobject_cast<QComboBox*>(widget); combo && combo->lineEdit())
        combo->lineEdit()->setAccessibleName(captionText(spec.caption));
    // Only the wave-form lists get ShortItemNames. They are recognised by their items pointing at
    // the storage of kWaveItems, not by comparing texts.
    if (spec.kind == ControlKind::ComboBox && spec.items.data() == kWaveItems.data())
        new ShortItemNames(*static_cast<QComboBox*>(widget), captionText(spec.caption));
    // The spec is stored and also captured by address, so the ControlSpec entries from
    // panelControls must outlive this view.
    controls_.push_back({&spec, widget});
    const auto changed = [this, &spec] {
        // Nothing is reported before a listener is set, nor while show fills the panel.
        if (listener_ && !showing_)
            listener_(spec);
    };
    switch (spec.kind) {
    case ControlKind::Slider:
        // The widget is the connection's context, so the connection ends when the widget is
        // destroyed.
        QObject::connect(static_cast<QScrollBar*>(widget), &QScrollBar::valueChanged, widget, changed);
        break;
    case ControlKind::CheckBox:
        QObject::connect(static_cast<QCheckBox*>(widget), &QCheckBox::toggled, widget, changed);
        break;
    case ControlKind::ComboBox:
        // currentTextChanged also fires as text is typed into the editable field, so typed edits
        // reach the listener too.
        QObject::connect(static_cast<QComboBox*>(widget), &QComboBox::currentTextChanged, widget, changed);
        break;
    }
}

namespace {

// Where a control stands in the walk of the Tab key.
enum class TabGroup { Bank, Modulator, Carrier, Global, Unknown };

TabGroup tabGroupOf(const ControlSpec& spec)
{
    // These repeat panel_layout's modulator and carrier x and the first row of the lower group.
    // They must stay equal to the table for the groups to come out right.
    constexpr int kModulatorX = 2520, kCarrierX = 4140, kUnknownGroupY = 6480;
    const TwipsRect& place = placeOf(spec).place;
    // The bank list is checked first, because by position alone (x 180, y 90) it would fall into
    // Global.
    if (spec.kind == ControlKind::ComboBox && spec.index == kBankCombo)
        return TabGroup::Bank;
    // Position decides the rest. A y of 6480 or more puts a control in the lower group; otherwise
    // the column x decides, so operator check boxes and wave lists join their column. Anything
    // else, such as Check5 at x 8190, is Global.
    if (place.y >= kUnknownGroupY)
        return TabGroup::Unknown;
    if (place.x == kModulatorX)
        return TabGroup::Modulator;
    if (place.x == kCarrierX)
        return TabGroup::Carrier;
    return TabGroup::Global;
}

}  // namespace

std::vector<QWidget*> PanelView::tabOrder() const
{
    std::vector<BoundControl> ordered = controls_;
    // Keys compare the group first, in the enum's order, then y, then x. So Tab walks the bank
    // list, the whole modulator column top to bottom, the carrier column, the global group, then
    // the lower group row by row: HScroll29, HScroll32, HScroll37 on row 6480.
    std::ranges::stable_sort(ordered, [](const BoundControl& a, const BoundControl& b) {
        const auto key = [](const ControlSpec& spec) {
            return std::tuple(tabGroupOf(spec), placeOf(spec).place.y, placeOf(spec).place.x);
        };
        return key(*a.spec) < key(*b.spec);
    });
    std::vector<QWidget*> widgets;
    for (const BoundControl& control : ordered)
        widgets.push_back(control.widget);
    return widgets;
}

void PanelView::buildCaptions()
{
    for (const CaptionSpec& caption : kCaptions) {
        QLabel* label = makeCaption(form_, caption.name, caption.text, caption.place, fontFor(caption.style));
        if (caption.name == kChecksumLabel)
            checksumLabel_ = label;
        // Only the "Unknown parameters " caption is BoldItalic, and it wraps within its 1005-twip
        // box.
        if (caption.style == CaptionStyle::BoldItalic) {
            label->setWordWrap(true);
            placeLabel(label, caption.place);  // wrapped, it may need widening so no word is cut
        }
    }
    auto* line = new QFrame(form_);
    line->setObjectName(QStringLiteral("Line1"));
    line->setFrameShape(QFrame::HLine);
    // A 15-twip horizontal rule just above the lower group's first row at 6480.
    line->setGeometry(pixelRect(kLowerGroupLine));
}

PanelSnapshot PanelView::snapshot() const
{
    PanelSnapshot panel;
    for (const auto& [spec, widget] : controls_) {
        switch (spec->kind) {
        case ControlKind::Slider:
            // The slider keeps its value between spec.min and spec.max, so the cast to int16 keeps
            // the value as long as that range fits.
            numberOf(panel, *spec) = static_cast<std::int16_t>(static_cast<QScrollBar*>(widget)->value());
            break;
        case ControlKind::CheckBox:
            numberOf(panel, *spec) = static_cast<QCheckBox*>(widget)->isChecked() ? 1 : 0;
            break;
        case ControlKind::ComboBox:
            textOf(panel, *spec) = static_cast<QComboBox*>(widget)->currentText().toStdString();
            break;
        }
    }
    return panel;
}

void PanelView::show(const PanelSnapshot& panel)
{
    // The rollback restores the previous showing_ on return or on an exception, so a nested show
    // leaves it set.
    const QScopedValueRollback<bool> quiet(showing_, true);
    apply(panel);
}

// apply does not touch showing_. Called on its own, every change it makes reaches the listener;
// show wraps it to keep those changes quiet.
void PanelView::apply(const PanelSnapshot& panel)
{
    for (const auto& [spec, widget] : controls_) {
        switch (spec->kind) {
        case ControlKind::Slider:
            // setValue keeps the value in the slider's range and signals only on a real change,
            // which also refreshes the value label.
            static_cast<QScrollBar*>(widget)->setValue(numberOf(panel, *spec));
            break;
        case ControlKind::CheckBox:
            static_cast<QCheckBox*>(widget)->setChecked(numberOf(panel, *spec) != 0);
            break;
        case ControlKind::ComboBox:
            setComboText(static_cast<QComboBox*>(widget), textOf(panel, *spec));
            break;
        }
    }
}

}  // namespace velmora
