/*
 * Builds a separate window that grows new voices from the panel's by mutation, morphing between
 * two chosen voices, and an eight-child breeder. Each command reads the current locks and panel
 * from the shared EditSession, wraps its change in session_.record so that it becomes one step of
 * the editor's history, and notes a lineage saying what the new panel came from. Generations live
 * in the session and not in the window; the window redraws its child buttons whenever the session
 * reports that the generation shown has changed, whether through breeding, Undo or Redo.
 * Everything outside the session (library, collection, preview, keyboard, naming and the random
 * draw) is reached through optional GrowSeams callbacks, and each use checks that the callback is
 * set.
 */
#include "grow_window.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLineEdit>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QVBoxLayout>

#include <tuple>

#include "editor/edit_session.h"
#include "random/voice_variation.h"
#include "window_place.h"

namespace velmora {

namespace {

// Slider steps of one morph merge into one step of the history.
constexpr int kMorphMergeKey = 0x4d4f52;  // "MOR"
// The Mutate amount the spin box starts at: each parameter may move up to a tenth of its range.
constexpr int kDefaultAmountPercent = 10;

// One morph button: its object name, its caption, and which end it sets from which source.
struct MorphChoice {
    const char* name;
    const char* caption;
    GrowWindow::MorphEnd end;
    GrowWindow::VoiceSource source;
};
using End = GrowWindow::MorphEnd;
using Source = GrowWindow::VoiceSource;
// The end picks the grid row (A on row 1, B on row 2) and the source's enum value picks the column
// (Panel 0, Library 1, Collection 2).
constexpr std::array kMorphChoices{
    MorphChoice{"morphAPanel", QT_TRANSLATE_NOOP("GrowWindow", "A = &Panel"), End::A, Source::Panel},
    MorphChoice{"morphAEntry", QT_TRANSLATE_NOOP("GrowWindow", "A = Librar&y Entry"), End::A, Source::Library},
    MorphChoice{"morphARow", QT_TRANSLATE_NOOP("GrowWindow", "A = &Voices Row"), End::A, Source::Collection},
    MorphChoice{"morphBPanel", QT_TRANSLATE_NOOP("GrowWindow", "B = Pa&nel"), End::B, Source::Panel},
    MorphChoice{"morphBEntry", QT_TRANSLATE_NOOP("GrowWindow", "B = L&ibrary Entry"), End::B, Source::Library},
    MorphChoice{"morphBRow", QT_TRANSLATE_NOOP("GrowWindow", "B = Voices Ro&w"), End::B, Source::Collection},
};

// A lock check box: the group it locks and its caption.
struct GroupLock {
    ParameterGroup group;
    const char* caption;
};
// The order here is the order of groupLocks_, so lockGroup(1) ticks the Carrier box.
constexpr std::array kGroupLocks{
    GroupLock{ParameterGroup::Modulator, QT_TRANSLATE_NOOP("GrowWindow", "&Modulator")},
    GroupLock{ParameterGroup::Carrier, QT_TRANSLATE_NOOP("GrowWindow", "&Carrier")},
    GroupLock{ParameterGroup::Envelopes, QT_TRANSLATE_NOOP("GrowWindow", "&Envelopes")},
    GroupLock{ParameterGroup::Global, QT_TRANSLATE_NOOP("GrowWindow", "&Global")},
};

// A line saying what a box is for, wrapped rather than cut in a narrow window.
QLabel* explanation(const QString& text, QWidget* box)
{
    // Parented to the box, which then owns and deletes it.
    auto* label = new QLabel(text, box);
    label->setWordWrap(true);
    return label;
}

// "modulator.level_key_scaling_high" as a reader says it: "Modulator: level key scaling high".
QString listedName(const ControlSpec& control)
{
    // With no dot the whole name is returned with underscores turned to spaces; a name that starts
    // with a dot has an empty part and also gets no prefix.
    QString name = QString::fromLatin1(control.readable.data(), static_cast<qsizetype>(control.readable.size()));
    const qsizetype dot = name.indexOf(QLatin1Char('.'));
    QString part = dot < 0 ? QString() : name.left(dot);
    QString rest = (dot < 0 ? name : name.mid(dot + 1)).replace(QLatin1Char('_'), QLatin1Char(' '));
    if (part.isEmpty())
        return rest;
    part[0] = part[0].toUpper();
    return part + QStringLiteral(": ") + rest;
}

// The length is passed explicitly, so the view needs no terminating null.
QString text(std::string_view view)
{
    return QString::fromLatin1(view.data(), static_cast<qsizetype>(view.size()));
}

}  // namespace

// Qt::Window makes this a top-level window of its own even when it has a parent.
GrowWindow::GrowWindow(EditSession& session, GrowSeams seams, QWidget* parent)
    : QWidget(parent, Qt::Window), session_(session), seams_(std::move(seams))
{
    setObjectName(QStringLiteral("GrowWindow"));
    setWindowTitle(tr("Grow Voices: mutate, morph, breed"));
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(buildLocks());
    auto* right = new QVBoxLayout;
    right->addWidget(buildMutateAndMorph());
    // Stretch 1 gives the breeder any spare height.
    right->addWidget(buildBreeder(), 1);
    status_ = new QLabel(this);
    status_->setObjectName(QStringLiteral("status"));
    status_->setWordWrap(true);
    right->addWidget(status_);
    auto* match = new QPushButton(tr("Match a &Sound..."), this);
    match->setObjectName(QStringLiteral("openMatch"));
    match->setToolTip(tr("Find the voices nearest to a recorded note"));
    // The button does nothing when no openMatch callback was given.
    connect(match, &QPushButton::clicked, this, [this] {
        if (seams_.openMatch)
            seams_.openMatch();
    });
    right->addWidget(match, 0, Qt::AlignLeft);
    layout->addLayout(right, 1);
    // Breeding, Undo and Redo all change the generation shown.
    connect(&session_, &EditSession::generationShown, this, &GrowWindow::showGeneration);
    // Fills the child buttons and generation label for whatever generation the session already
    // holds.
    showGeneration();
    // Called last, once every widget is in the layout.
    fitWithinScreen(*this);
}

QWidget* GrowWindow::buildLocks()
{
    auto* box = new QGroupBox(tr("Locked"), this);
    auto* layout = new QVBoxLayout(box);
    layout->addWidget(explanation(tr("Kept by Mutate, the breeder and Randomize and Send"), box));
    for (std::size_t i = 0; i < kGroupLocks.size(); ++i) {
        auto* check = new QCheckBox(tr(kGroupLocks[i].caption), box);
        // The object name is "lock" plus the caption without its mnemonic, for example
        // "lockModulator".
        check->setObjectName(QStringLiteral("lock") + QString::fromLatin1(kGroupLocks[i].caption).remove(QLatin1Char('&')));
        // The group's parameters are ticked in the list first, then the locks are rebuilt once
        // from every box and item.
        connect(check, &QCheckBox::toggled, this, [this, group = kGroupLocks[i].group](bool locked) {
            showGroupInList(group, locked);
            locksChanged();
        });
        // Kept at the same index as its entry in kGroupLocks, which locksChanged relies on.
        groupLocks_[i] = check;
        layout->addWidget(check);
    }
    controlLocks_ = new QListWidget(box);
    controlLocks_->setObjectName(QStringLiteral("controlLocks"));
    controlLocks_->setAccessibleName(tr("Locked parameters"));
    keepCheckBoxesSeen(controlLocks_);
    // Only sound parameters are listed; other panel controls cannot be locked one by one.
    for (const ControlSpec& control : panelControls()) {
        if (!isSoundParameter(control))
            continue;
        auto* item = new QListWidgetItem(listedName(control), controlLocks_);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
        // The shown text is the readable name; the control's own name is kept under UserRole so
        // findControl can look it up again.
        item->setData(Qt::UserRole, text(control.name));
    }
    // Fires for every tick change of a single item; group toggles avoid it by blocking signals in
    // showGroupInList.
    connect(controlLocks_, &QListWidget::itemChanged, this, &GrowWindow::locksChanged);
    layout->addWidget(controlLocks_, 1);
    box->setMinimumWidth(260);
    return box;
}

QWidget* GrowWindow::buildMutateAndMorph()
{
    auto* area = new QWidget(this);
    auto* grid = new QGridLayout(area);
    grid->setContentsMargins(0, 0, 0, 0);
    auto* amountLabel = new QLabel(tr("&Amount:"), area);
    grid->addWidget(amountLabel, 0, 0);
    amount_ = new QSpinBox(area);
    amountLabel->setBuddy(amount_);
    amount_->setObjectName(QStringLiteral("amount"));
    amount_->setAccessibleName(tr("Mutate amount"));
    // Mutate divides this by 100, so the fraction of the range runs from 0.01 to 1.
    amount_->setRange(1, 100);
    amount_->setSuffix(QStringLiteral(" %"));
    amount_->setValue(kDefaultAmountPercent);
    amount_->setToolTip(tr("Each parameter moves at most this share of its range"));
    grid->addWidget(amount_, 0, 1);
    auto* mutateButton = new QPushButton(tr("Mu&tate"), area);
    mutateButton->setObjectName(QStringLiteral("mutate"));
    connect(mutateButton, &QPushButton::clicked, this, &GrowWindow::mutate);
    grid->addWidget(mutateButton, 0, 2);

    for (const MorphChoice& choice : kMorphChoices) {
        auto* button = new QPushButton(tr(choice.caption), area);
        button->setObjectName(QLatin1String(choice.name));
        connect(button, &QPushButton::clicked, this, [this, choice] { chooseMorphVoice(choice.end, choice.source); });
        // Lays the six buttons out as two rows of three beneath the amount row.
        grid->addWidget(button, choice.end == MorphEnd::A ? 1 : 2, static_cast<int>(choice.source));
    }
    morph_ = new QSlider(Qt::Horizontal, area);
    morph_->setObjectName(QStringLiteral("morph"));
    morph_->setAccessibleName(tr("Morph from A to B"));
    morph_->setRange(0, 100);
    // Stays disabled until both ends are chosen; showMorphEnds turns it on.
    morph_->setEnabled(false);
    // Fires for each position of a drag, so morphTo runs many times per drag and relies on the
    // merge key to stay a single history step.
    connect(morph_, &QSlider::valueChanged, this, &GrowWindow::morphTo);
    morphLabel_ = new QLabel(area);
    morphLabel_->setObjectName(QStringLiteral("morphEnds"));
    morphLabel_->setWordWrap(true);
    grid->addWidget(morph_, 3, 0, 1, 3);
    grid->addWidget(morphLabel_, 4, 0, 1, 3);
    // Shows both ends as not chosen at the start.
    showMorphEnds();
    return area;
}

QWidget* GrowWindow::buildBreeder()
{
    auto* box = new QGroupBox(tr("Breeder"), this);
    auto* layout = new QVBoxLayout(box);
    layout->addWidget(explanation(tr("Keys 1 to 8 play each child; pick one or two to breed from"), box));
    auto* row = new QHBoxLayout;
    // Makes a button in the top row wired to a member command and returns it, so the Previous
    // Generation button can be kept.
    const auto button = [this, box, row](const char* name, const QString& caption, void (GrowWindow::*run)()) {
        auto* made = new QPushButton(caption, box);
        made->setObjectName(QLatin1String(name));
        connect(made, &QPushButton::clicked, this, run);
        row->addWidget(made);
        return made;
    };
    button("breedFromPanel", tr("C&hildren of Panel"), &GrowWindow::breedFromPanel);
    button("breedPicked", tr("&Breed Picked"), &GrowWindow::breedPicked);
    previous_ = button("previousGeneration", tr("P&revious Generation"), &GrowWindow::previousGeneration);
    generationLabel_ = new QLabel(box);
    generationLabel_->setObjectName(QStringLiteral("generation"));
    row->addWidget(generationLabel_);
    layout->addLayout(row);
    auto* grid = new QGridLayout;
    // A child button is checkable: pressing it plays the child until release, and each click also
    // toggles whether it is picked.
    for (int child = 0; child < kChildren; ++child) {
        auto* made = new QPushButton(tr("%1").arg(child + 1), box);
        made->setObjectName(QStringLiteral("child%1").arg(child + 1));
        made->setAccessibleName(tr("Child %1").arg(child + 1));
        made->setCheckable(true);
        made->setMinimumHeight(36);
        connect(made, &QPushButton::pressed, this, [this, child] { playChild(child); });
        connect(made, &QPushButton::released, this, &GrowWindow::stopChild);
        connect(made, &QPushButton::toggled, this, [this, child](bool on) { pickChild(child, on); });
        childButtons_[static_cast<std::size_t>(child)] = made;
        // Two rows of four: child 5 (shown as "6") goes to row 1, column 1.
        grid->addWidget(made, child / 4, child % 4);
    }
    layout->addLayout(grid);
    auto* actions = new QHBoxLayout;
    // The three buttons that send the chosen child to the panel, the library or the collection.
    for (const auto& [name, caption, run] : {
             std::tuple{"childToPanel", tr("Child to Pane&l"), &GrowWindow::childToPanel},
             std::tuple{"childToLibrary", tr("Chil&d to Library"), &GrowWindow::childToLibrary},
             std::tuple{"childToCollection", tr("Child to C&ollection"), &GrowWindow::childToCollection},
         }) {
        auto* made = new QPushButton(caption, box);
        made->setObjectName(QLatin1String(name));
        connect(made, &QPushButton::clicked, this, run);
        actions->addWidget(made);
    }
    layout->addLayout(actions);
    return box;
}

int GrowWindow::amountPercent() const
{
    return amount_->value();
}

void GrowWindow::setAmountPercent(int percent)
{
    amount_->setValue(percent);
}

void GrowWindow::lockGroup(int group, bool locked)
{
    // The index is a position in kGroupLocks; at() throws std::out_of_range for anything outside 0
    // to 3.
    groupLocks_.at(static_cast<std::size_t>(group))->setChecked(locked);
}

// The list shows what a group locks: its parameters ticked with it, and unticked with it.
void GrowWindow::showGroupInList(ParameterGroup group, bool locked)
{
    // Blocks itemChanged so that ticking many items does not rebuild the locks once per item; the
    // caller does that once afterwards.
    const QSignalBlocker quiet(controlLocks_);
    for (int row = 0; row < controlLocks_->count(); ++row) {
        // Unticking a group also unticks those of its parameters that were ticked one by one.
        QListWidgetItem* item = controlLocks_->item(row);
        if (const ControlSpec* control = findControl(item->data(Qt::UserRole).toString().toStdString()))
            if (inGroup(*control, group))
                item->setCheckState(locked ? Qt::Checked : Qt::Unchecked);
    }
}

void GrowWindow::locksChanged()
{
    // Rebuilt from scratch on each change, from both the group boxes and the ticked items of the
    // list.
    ParameterLocks locks;
    for (std::size_t i = 0; i < kGroupLocks.size(); ++i)
        if (groupLocks_[i]->isChecked())
            locks.groups.push_back(kGroupLocks[i].group);
    for (int row = 0; row < controlLocks_->count(); ++row) {
        const QListWidgetItem* item = controlLocks_->item(row);
        if (item->checkState() == Qt::Checked)
            if (const ControlSpec* control = findControl(item->data(Qt::UserRole).toString().toStdString()))
                locks.controls.push_back(control);
    }
    // Mutate and the breeder read these back from the session rather than from the boxes.
    session_.setLocks(std::move(locks));
}

QString GrowWindow::status() const
{
    return status_->text();
}

void GrowWindow::setStatus(const QString& line)
{
    status_->setText(line);
}

// One step of the history: every unlocked sound parameter moved at most the amount of its range.
void GrowWindow::mutate()
{
    // Locks and panel are copied before recording, so the mutation starts from the panel as it was
    // before the step.
    const ParameterLocks locks = session_.locks();
    // An amount of 10 % becomes 0.1.
    const double amount = amountPercent() / 100.0;
    const PanelSnapshot parent = session_.panel();
    // The change inside the lambda becomes one history step labelled "Mutate".
    session_.record(tr("Mutate"), [&] {
        session_.putGenerated(mutatedPanel(parent, amount,
                                       [&locks](const ControlSpec& control) { return locks.locked(control); },
                                       seams_.draw));
    });
    // Records how the panel was made: a description with the percentage, the parent voice and the
    // panel's name.
    session_.notePanelMade({QStringLiteral("mutate %1 %").arg(amountPercent()), {parent}, {panelName()}});
    setStatus(tr("Mutated by up to %1 % of each range").arg(amountPercent()));
}

void GrowWindow::chooseMorphVoice(MorphEnd end, VoiceSource source)
{
    // The panel is the default end; the other sources replace it only when their callback returns
    // a voice.
    MorphVoice chosen{tr("the panel's voice"), panelName(), session_.panel()};
    if (source != VoiceSource::Panel) {
        const bool library = source == VoiceSource::Library;
        const auto& selected = library ? seams_.libraryVoice : seams_.collectionVoice;
        // A missing callback counts the same as nothing selected.
        const GrowSeams::NamedVoice voice = selected ? selected() : std::nullopt;
        if (!voice)
            return setStatus(library ? tr("Select a library entry that holds a voice first")
                                     : tr("Select one voice in the Voices window first"));
        chosen = {tr("\"%1\"").arg(voice->first), voice->first, voice->second};
    }
    // Index 0 holds A and index 1 holds B; choosing an end does not move the slider or change the
    // panel.
    morphEnds_[end == MorphEnd::A ? 0 : 1] = std::move(chosen);
    showMorphEnds();
}

void GrowWindow::showMorphEnds()
{
    const auto& [a, b] = morphEnds_;
    const auto named = [this](const auto& end) { return end ? end->shown : tr("not chosen"); };
    morphLabel_->setText(tr("A: %1; B: %2").arg(named(a), named(b)));
    // The slider can be used only once both ends exist.
    morph_->setEnabled(a && b);
}

// The panel between A and B; a drag of the slider is one step of the history,
// and Live and the preview follow each position as the panel changes.
void GrowWindow::morphTo(int percent)
{
    const auto& [a, b] = morphEnds_;
    // morphTo is public and can be called without the slider, so it checks both ends itself.
    if (!a || !b)
        return;
    // A slider position of 25 becomes 0.25, a quarter of the way from A to B.
    const PanelSnapshot between = morphedPanel(a->voice, b->voice, percent / 100.0);
    // Consecutive records with the same merge key fold into one history step, so a whole drag is
    // undone at once.
    session_.record(tr("Morph"), [&] { session_.setPanel(between); }, kMorphMergeKey);
    // The lineage names both ends as parents, at the position reached.
    session_.notePanelMade({QStringLiteral("morph at %1").arg(percent / 100.0), {a->voice, b->voice}, {a->name, b->name}});
    setStatus(tr("Morph: %1 % of the way to B").arg(percent));
}

const std::vector<PanelSnapshot>& GrowWindow::children() const
{
    // A static empty vector lets the returned reference stay valid when there is no generation.
    static const std::vector<PanelSnapshot> none;
    return session_.generation() ? session_.generation()->children : none;
}

int GrowWindow::generations() const
{
    // Zero when nothing has been bred yet.
    return session_.generation() ? session_.generation()->number : 0;
}

// A new generation is one step of the editor's history: Undo goes back to the one before.
void GrowWindow::breed(const QString& what, std::vector<PanelSnapshot> children, Lineage lineage)
{
    // The current generation is kept as the new one's predecessor, which Previous Generation goes
    // back to.
    const GenerationRef before = session_.generation();
    session_.record(what, [&] {
        // Numbering continues from the one before: after generation 3 comes 4, and with none
        // before it is 1.
        session_.setGeneration(std::make_shared<const Generation>(
            Generation{std::move(children), before, before ? before->number + 1 : 1, std::move(lineage)}));
    });
}

void GrowWindow::breedFromPanel()
{
    const ParameterLocks locks = session_.locks();
    const PanelSnapshot parent = session_.panel();
    std::vector<PanelSnapshot> next;
    // Eight separate mutations of the same parent; each draws afresh from seams_.draw, so the
    // children differ.
    for (int child = 0; child < kChildren; ++child)
        next.push_back(mutatedPanel(parent, amountPercent() / 100.0,
                                    [&locks](const ControlSpec& control) { return locks.locked(control); }, seams_.draw));
    breed(tr("Children of panel"), std::move(next),
          {QStringLiteral("breeder mutate %1 %").arg(amountPercent()), {parent}, {tr("the panel")}});
    setStatus(tr("Eight children of the panel's voice (Ctrl+Z goes back)"));
}

// One parent picked: its mutations; two: crosses of them, each a little mutated.
void GrowWindow::breedPicked()
{
    const std::vector<int> parents = picked();
    // Zero picks or more than two are refused, and nothing is bred.
    if (parents.empty() || parents.size() > 2) {
        setStatus(tr("Pick one child or two to breed from"));
        return;
    }
    const ParameterLocks locks = session_.locks();
    const auto locked = [&locks](const ControlSpec& control) { return locks.locked(control); };
    const double amount = amountPercent() / 100.0;
    // Picks are cleared and buttons past the last child are disabled whenever the generation shown
    // changes, so picked indices fall within these children.
    const std::vector<PanelSnapshot>& now = children();
    std::vector<PanelSnapshot> next;
    for (int child = 0; child < kChildren; ++child) {
        // picked() returns indices in ascending order, so with two picks A is the lower-numbered
        // child.
        const PanelSnapshot& a = now[static_cast<std::size_t>(parents.front())];
        if (parents.size() == 1) {
            next.push_back(mutatedPanel(a, amount, locked, seams_.draw));
            continue;
        }
        const PanelSnapshot& b = now[static_cast<std::size_t>(parents.back())];
        // A cross of the two parents is then mutated at a quarter of the amount: 10 % becomes 2.5
        // %.
        next.push_back(mutatedPanel(crossedPanel(a, b, locked, seams_.draw), amount / 4, locked, seams_.draw));
    }
    Lineage lineage{parents.size() == 1 ? QStringLiteral("breeder mutate %1 %").arg(amountPercent())
                                        : QStringLiteral("breeder crossed")};
    // Parents are named before breed() runs, so childName still uses the number of the generation
    // they belong to.
    for (const int parent : parents) {
        lineage.parents.push_back(now[static_cast<std::size_t>(parent)]);
        lineage.parentNames << childName(parent);
    }
    breed(tr("Breed"), std::move(next), std::move(lineage));
    setStatus(parents.size() == 1 ? tr("Eight children of child %1").arg(parents.front() + 1)
                                  : tr("Eight crosses of children %1 and %2").arg(parents.front() + 1).arg(parents.back() + 1));
}

// Back to the generation bred before, itself a step that Undo takes back.
void GrowWindow::previousGeneration()
{
    const GenerationRef now = session_.generation();
    // Nothing happens when there is no generation, or when it is the first.
    if (!now || !now->before)
        return;
    // Going back is recorded too, so Undo returns to the generation left.
    session_.record(tr("Previous generation"), [&] { session_.setGeneration(now->before); });
    setStatus(tr("Back to the generation before"));
}

void GrowWindow::showGeneration()
{
    // A child index refers to the old generation, so the chosen child is forgotten.
    chosen_ = -1;
    for (int child = 0; child < kChildren; ++child) {
        QPushButton* button = childButtons_[static_cast<std::size_t>(child)];
        // Unchecking with signals blocked keeps pickChild from running and changing chosen_ or the
        // caption.
        const QSignalBlocker quiet(button);
        button->setChecked(false);
        button->setText(tr("%1").arg(child + 1));
        // Buttons past the number of children are disabled; with no generation, all eight are.
        button->setEnabled(child < static_cast<int>(children().size()));
    }
    // Previous Generation works only when the shown generation has one before it.
    previous_->setEnabled(session_.generation() && session_.generation()->before);
    generationLabel_->setText(generations() > 0 ? tr("Generation %1").arg(generations()) : tr("No generation yet"));
}

std::vector<int> GrowWindow::picked() const
{
    // Children whose buttons are checked, in ascending order.
    std::vector<int> chosen;
    for (int child = 0; child < kChildren; ++child)
        if (childButtons_[static_cast<std::size_t>(child)]->isChecked())
            chosen.push_back(child);
    return chosen;
}

// A picked child says so in its caption, not only in a shade a dark palette may hide.
void GrowWindow::pickChild(int child, bool picked)
{
    // Unpicking also makes this child the chosen one.
    chosen_ = child;
    childButtons_[static_cast<std::size_t>(child)]->setText(picked ? tr("%1 picked").arg(child + 1)
                                                                    : tr("%1").arg(child + 1));
}

void GrowWindow::playChild(int child)
{
    // A key or a call may name a child this generation does not have.
    if (child < 0 || child >= static_cast<int>(children().size()))
        return;
    // Ends any child still sounding, so only one is heard at a time.
    stopChild();
    chosen_ = child;
    playing_ = child;
    const PanelSnapshot& voice = children()[static_cast<std::size_t>(child)];
    // Both callbacks are optional; with neither set, only the status line changes.
    if (seams_.playOnKeyboard)
        seams_.playOnKeyboard(voice);
    if (seams_.audition)
        seams_.audition(voice);
    setStatus(tr("Playing child %1").arg(child + 1));
}

void GrowWindow::stopChild()
{
    // Button release, key release and hiding can all stop a child, so endAudition runs only once
    // per play.
    if (playing_ < 0)
        return;
    playing_ = -1;
    if (seams_.endAudition)
        seams_.endAudition();
}

QString GrowWindow::panelName() const
{
    // Used as the parent's name in lineages and as the name of a morph end taken from the panel.
    return seams_.panelName ? seams_.panelName() : tr("the panel");
}

QString GrowWindow::childName(int child) const
{
    // Uses the current generation's number, for example "Child 3 of generation 2".
    return tr("Child %1 of generation %2").arg(child + 1).arg(generations());
}

void GrowWindow::childToPanel()
{
    // Needs a child that was played or picked and that exists in this generation.
    if (chosen_ < 0 || chosen_ >= static_cast<int>(children().size()))
        return setStatus(tr("Play or pick a child first"));
    // A copy taken before the session is changed.
    const PanelSnapshot child = children()[static_cast<std::size_t>(chosen_)];
    session_.record(tr("Child to panel"), [&] { session_.putGenerated(child); });
    if (session_.generation())
        session_.notePanelMade(session_.generation()->lineage);
    setStatus(tr("%1 is on the panel").arg(childName(chosen_)));
}

// Kept under a name the user gives, as the collection's keep is.
void GrowWindow::childToLibrary()
{
    // A missing library callback gets the same message as a missing child.
    if (chosen_ < 0 || chosen_ >= static_cast<int>(children().size()) || !seams_.toLibrary)
        return setStatus(tr("Play or pick a child first"));
    const std::optional<QString> name = askName(childName(chosen_));
    // Cancelling or giving a blank name keeps nothing; otherwise the name is kept without
    // surrounding spaces.
    if (!name || name->trimmed().isEmpty())
        return setStatus(tr("Nothing was kept"));
    seams_.toLibrary(children()[static_cast<std::size_t>(chosen_)], name->trimmed());
    setStatus(tr("%1 is in the library").arg(name->trimmed()));
}

std::optional<QString> GrowWindow::askName(const QString& proposed)
{
    const QString prompt = tr("Name of the voice kept:");
    // A callback, when given, answers in place of the dialog.
    if (seams_.askName)
        return seams_.askName(prompt, proposed);
    bool ok = false;
    const QString name = QInputDialog::getText(this, windowTitle(), prompt, QLineEdit::Normal, proposed, &ok);
    // A cancelled dialog gives nothing even when the line holds text.
    return ok ? std::optional<QString>(name) : std::nullopt;
}

// Kept under a name the user gives, with the child's parents and how it was bred.
void GrowWindow::childToCollection()
{
    if (chosen_ < 0 || chosen_ >= static_cast<int>(children().size()) || !seams_.toCollection)
        return setStatus(tr("Play or pick a child first"));
    const std::optional<QString> name = askName(childName(chosen_));
    if (!name || name->trimmed().isEmpty())
        return setStatus(tr("Nothing was kept"));
    // An empty lineage is used when there is no generation.
    const Lineage lineage = session_.generation() ? session_.generation()->lineage : Lineage{};
    // The callback returns a reason only when the voice was not kept, and that reason is shown.
    if (const std::optional<QString> failure =
            seams_.toCollection(children()[static_cast<std::size_t>(chosen_)], name->trimmed(), lineage))
        return setStatus(tr("%1 was not kept in the collection: %2").arg(name->trimmed(), *failure));
    setStatus(tr("%1 is in the collection").arg(name->trimmed()));
}

void GrowWindow::keyPressEvent(QKeyEvent* event)
{
    // The editor's own history, as in the main window: a generation, a mutation or a morph undone.
    if (event->matches(QKeySequence::Undo)) {
        // The text is read before undoing, because afterwards it would describe the step before.
        const QString what = session_.history().undoText();
        session_.undo();
        return setStatus(what.isEmpty() ? tr("Nothing to undo") : tr("Undone: %1").arg(what));
    }
    // Ctrl+Shift+Z also redoes, whatever the platform's Redo sequence is.
    if (event->matches(QKeySequence::Redo) || event->keyCombination() == QKeyCombination(Qt::CTRL | Qt::SHIFT, Qt::Key_Z)) {
        const QString what = session_.history().redoText();
        session_.redo();
        return setStatus(what.isEmpty() ? tr("Nothing to redo") : tr("Redone: %1").arg(what));
    }
    // Key_1 to Key_8 are consecutive codes, so "3" gives child 2; other keys fall outside 0 to 7.
    const int child = event->key() - Qt::Key_1;
    if (child >= 0 && child < kChildren) {
        // Auto-repeat is ignored, so holding a key does not restart the child over and over.
        if (!event->isAutoRepeat())
            playChild(child);
        // Digit keys are consumed here even on auto-repeat, so they reach no other handler.
        return;
    }
    QWidget::keyPressEvent(event);
}

void GrowWindow::keyReleaseEvent(QKeyEvent* event)
{
    const int child = event->key() - Qt::Key_1;
    if (child >= 0 && child < kChildren) {
        // Releases sent by auto-repeat are ignored, so the child sounds until the key is really
        // let go.
        if (!event->isAutoRepeat())
            stopChild();
        return;
    }
    QWidget::keyReleaseEvent(event);
}

void GrowWindow::hideEvent(QHideEvent* event)
{
    // Hiding the window ends any child still sounding, since its key or button release may never
    // arrive.
    stopChild();
    QWidget::hideEvent(event);
}

}  // namespace velmora
