/*
 * Shows two voices side by side in a table and lets either be heard or copied onto the panel. Each
 * side sits in sides_ with its name, snapshot and source; setSide and chooseSide fill it, and
 * showRows rebuilds the table from compareVoices whenever a side, the panel or the
 * differences-only box changes. Voices from the library, the Voices window and the slots, and the
 * audition itself, come through the CompareSeams functions, any of which may be empty. Copies go
 * through EditSession::record so each lands as one undo step, and A, B and Space start and stop
 * auditions through play and stopPlaying.
 */
#include "compare_window.h"

#include <algorithm>

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "core/control_names.h"
#include "editor/edit_session.h"

namespace velmora {
namespace {

// The groups a copy may take, as the list shows them.
struct GroupChoice {
    ParameterGroup group;
    const char* caption;
};

// The order here is the order of each group combo box, so a combo index picks its entry here
// directly.
constexpr std::array kGroupChoices{
    GroupChoice{ParameterGroup::Modulator, QT_TRANSLATE_NOOP("CompareWindow", "the modulator")},
    GroupChoice{ParameterGroup::Carrier, QT_TRANSLATE_NOOP("CompareWindow", "the carrier")},
    GroupChoice{ParameterGroup::Envelopes, QT_TRANSLATE_NOOP("CompareWindow", "the envelopes")},
    GroupChoice{ParameterGroup::Global, QT_TRANSLATE_NOOP("CompareWindow", "the global settings")},
    GroupChoice{ParameterGroup::All, QT_TRANSLATE_NOOP("CompareWindow", "all of it")},
};

QString letter(CompareWindow::Side side)
{
    return side == CompareWindow::Side::A ? QStringLiteral("A") : QStringLiteral("B");
}

}  // namespace

CompareWindow::CompareWindow(EditSession& session, CompareSeams seams, QWidget* parent)
    : QWidget(parent, Qt::Window), session_(session), seams_(std::move(seams))
{
    setObjectName(QStringLiteral("compareWindow"));
    setWindowTitle(tr("Compare Two Voices"));
    buildWindow();
    // Any change to the session's voice refreshes the sides that follow the panel.
    connect(&session_, &EditSession::voiceChanged, this, &CompareWindow::panelChanged);
    // Side A starts as the panel; B stays unset, so the table is empty until B is chosen.
    setSide(Side::A, tr("the panel"), session_.panel(), Source::Panel);
}

void CompareWindow::buildWindow()
{
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(buildSourceRow(Side::A));
    layout->addWidget(buildSourceRow(Side::B));
    // The four columns are the readable name, A's value, B's value and the difference mark; the
    // table is read-only, with one row selectable.
    table_ = new QTableWidget(0, 4, this);
    table_->setObjectName(QStringLiteral("parameters"));
    table_->setHorizontalHeaderLabels({tr("Parameter"), tr("A"), tr("B"), tr("Differs")});
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->verticalHeader()->hide();
    table_->horizontalHeader()->setStretchLastSection(true);
    layout->addWidget(table_, 1);
    differencesOnly_ = new QCheckBox(tr("&Differences only"), this);
    differencesOnly_->setObjectName(QStringLiteral("differencesOnly"));
    // Toggling only rebuilds the rows; the count in the status covers all parameters either way.
    connect(differencesOnly_, &QCheckBox::toggled, this, &CompareWindow::showRows);
    layout->addWidget(differencesOnly_);
    layout->addWidget(buildCopyRow(Side::A));
    layout->addWidget(buildCopyRow(Side::B));
    auto* hint = new QLabel(tr("Hold A or B to hear that side; Space plays the other side at the same note."), this);
    hint->setWordWrap(true);
    layout->addWidget(hint);
    status_ = new QLabel(this);
    status_->setObjectName(QStringLiteral("status"));
    status_->setWordWrap(true);
    layout->addWidget(status_);
    resize(560, 640);
}

QWidget* CompareWindow::buildSourceRow(Side side)
{
    auto* row = new QWidget(this);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    titles_[index(side)] = new QLabel(row);
    titles_[index(side)]->setObjectName(QStringLiteral("title%1").arg(letter(side)));
    layout->addWidget(titles_[index(side)], 1);
    const auto add = [&](const QString& caption, Source source) {
        auto* button = new QPushButton(caption, row);
        // The name joins the side's lowercase letter and the source's number: "aFrom1" is side A's
        // Library button.
        button->setObjectName(QStringLiteral("%1From%2").arg(letter(side).toLower()).arg(static_cast<int>(source)));
        connect(button, &QPushButton::clicked, this, [this, side, source] { chooseSide(side, source); });
        layout->addWidget(button);
    };
    add(tr("Panel"), Source::Panel);
    add(tr("Library"), Source::Library);
    add(tr("Voices Row"), Source::Collection);
    auto* slot = new QComboBox(row);
    slot->setObjectName(QStringLiteral("%1Slot").arg(letter(side).toLower()));
    // Item 0 is a placeholder, so item n (1 to 5) stands for slot n - 1 (0 to 4).
    slot->addItem(tr("Slot..."));
    for (int number = 1; number <= 5; ++number)
        slot->addItem(tr("Slot %1").arg(number));
    connect(slot, &QComboBox::activated, this, [this, side, slot](int item) {
        if (item > 0)
            chooseSide(side, Source::Slot, item - 1);
        // Going back to the placeholder keeps the box reading "Slot..." after each choice.
        slot->setCurrentIndex(0);
    });
    layout->addWidget(slot);
    return row;
}

QWidget* CompareWindow::buildCopyRow(Side from)
{
    auto* row = new QWidget(this);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* one = new QPushButton(tr("Parameter from %1 to Panel").arg(letter(from)), row);
    one->setObjectName(QStringLiteral("copyParameter%1").arg(letter(from)));
    connect(one, &QPushButton::clicked, this, [this, from] { copyParameter(from); });
    layout->addWidget(one);
    auto* group = new QComboBox(row);
    group->setObjectName(QStringLiteral("group%1").arg(letter(from)));
    for (const GroupChoice& choice : kGroupChoices)
        group->addItem(tr(choice.caption));
    groups_[index(from)] = group;
    auto* many = new QPushButton(tr("from %1 to Panel").arg(letter(from)), row);
    many->setObjectName(QStringLiteral("copyGroup%1").arg(letter(from)));
    connect(many, &QPushButton::clicked, this, [this, from, group] {
        // currentIndex is -1 when nothing is current; max clamps that to the first group.
        copyGroup(from, kGroupChoices[static_cast<std::size_t>(std::max(0, group->currentIndex()))].group);
    });
    layout->addWidget(group);
    layout->addWidget(many);
    layout->addStretch(1);
    return row;
}

void CompareWindow::setSide(Side side, const QString& name, const PanelSnapshot& voice, Source source)
{
    sides_[index(side)] = {name, voice, source, true};
    titles_[index(side)]->setText(tr("%1: %2").arg(letter(side), name));
    showRows();
}

void CompareWindow::chooseSide(Side side, Source source, int slot)
{
    CompareSeams::NamedVoice chosen;
    switch (source) {
    case Source::Panel:
        chosen = std::pair{tr("the panel"), session_.panel()};
        break;
    case Source::Library:
        // An empty seam counts the same as a source without a voice.
        chosen = seams_.libraryVoice ? seams_.libraryVoice() : std::nullopt;
        break;
    case Source::Collection:
        chosen = seams_.collectionVoice ? seams_.collectionVoice() : std::nullopt;
        break;
    case Source::Slot:
        chosen = seams_.slotVoice ? seams_.slotVoice(slot) : std::nullopt;
        break;
    }
    // Only the panel always yields a voice; on failure the side keeps what it showed and the
    // status says what to do.
    if (!chosen)
        return setStatus(source == Source::Library      ? tr("Select a library entry that holds a voice first")
                         : source == Source::Collection ? tr("Select one voice in the Voices window first")
                                                        : tr("That slot holds no voice"));
    setSide(side, chosen->first, chosen->second, source);
    setStatus({});
}

// Every parameter, or only those that differ: its readable name, both values, and a mark where they differ.
void CompareWindow::showRows()
{
    // Returns when called before the table is built.
    if (!table_)
        return;
    // The selection is remembered by parameter name, since the rebuilt table may hold other rows
    // at other positions.
    const int selected = table_->currentRow();
    const QString selectedName = selected >= 0 && table_->item(selected, 0) ? table_->item(selected, 0)->text() : QString();
    table_->setRowCount(0);
    // Until both sides are set the table stays empty and the status is left as it is.
    if (!sides_[0].set || !sides_[1].set)
        return;
    int differing = 0;
    // differing counts every differing row, also those hidden by Differences only.
    for (const ComparedParameter& row : compareVoices(sides_[0].voice, sides_[1].voice)) {
        differing += row.differs ? 1 : 0;
        if (differencesOnly_->isChecked() && !row.differs)
            continue;
        const int at = table_->rowCount();
        table_->insertRow(at);
        // The readable name is taken by its size as Latin-1 bytes.
        const QStringList cells{QString::fromLatin1(row.control->readable.data(), static_cast<qsizetype>(row.control->readable.size())),
                                QString::fromStdString(row.first), QString::fromStdString(row.second),
                                row.differs ? QStringLiteral("\u2260") : QString()};
        for (int column = 0; column < cells.size(); ++column) {
            auto* item = new QTableWidgetItem(cells[column]);
            QFont font = item->font();
            font.setBold(row.differs);
            item->setFont(font);
            table_->setItem(at, column, item);
        }
        // The parameter selected before is selected again if it is still listed.
        if (cells.front() == selectedName)
            table_->setCurrentCell(at, 0);
    }
    table_->resizeColumnsToContents();
    setStatus(differing == 0   ? tr("The two voices are the same")
              : differing == 1 ? tr("1 parameter differs")
                               : tr("%1 parameters differ").arg(differing));
}

// A side that is the panel follows it, so that a copy onto the panel shows at once.
void CompareWindow::panelChanged()
{
    for (Shown& side : sides_)
        if (side.set && side.source == Source::Panel)
            side.voice = session_.panel();
    showRows();
}

void CompareWindow::copyParameter(Side from)
{
    const int row = table_->currentRow();
    // The parameter is found again from the text in column 0; no selection or an unknown name
    // leaves control null.
    const ControlSpec* control =
        row >= 0 && table_->item(row, 0) ? findControlByAnyName(table_->item(row, 0)->text().toStdString()) : nullptr;
    if (!control)
        return setStatus(tr("Select a parameter first"));
    // The source is taken by value before the step, and only this one control of it goes onto the
    // panel.
    const PanelSnapshot source = sides_[index(from)].voice;
    const QString readable = QString::fromLatin1(control->readable.data(), static_cast<qsizetype>(control->readable.size()));
    // The change runs inside record under a caption naming the parameter and side, as one undo
    // step.
    session_.record(tr("Copy %1 from %2").arg(readable, letter(from)),
                    [&] { session_.putGenerated(withControlFrom(session_.panel(), source, *control)); });
    setStatus(tr("%1 of %2 is on the panel (Ctrl+Z takes it back)").arg(readable, letter(from)));
}

void CompareWindow::copyGroup(Side from, ParameterGroup group)
{
    const PanelSnapshot source = sides_[index(from)].voice;
    // The caption comes from the same list the combo boxes use.
    const auto choice = std::ranges::find(kGroupChoices, group, &GroupChoice::group);
    const QString what = tr(choice->caption);
    session_.record(tr("Copy %1 from %2").arg(what, letter(from)),
                    [&] { session_.putGenerated(withGroupFrom(session_.panel(), source, group)); });
    setStatus(tr("%1 of %2 is on the panel (Ctrl+Z takes it back)").arg(what, letter(from)));
}

void CompareWindow::play(Side side)
{
    // An unset side plays nothing and leaves the status as it is.
    if (!sides_[index(side)].set)
        return;
    // Any audition already playing ends first, so only one side plays at a time.
    stopPlaying();
    playing_ = side;
    // playing_ is set even without an audition seam, so release and Space still act as if it
    // played.
    if (seams_.audition)
        seams_.audition(sides_[index(side)].voice);
    setStatus(tr("Playing %1: %2").arg(letter(side), sides_[index(side)].name));
}

void CompareWindow::stopPlaying()
{
    if (!playing_)
        return;
    playing_.reset();
    if (seams_.endAudition)
        seams_.endAudition();
}

void CompareWindow::switchSides()
{
    // With nothing playing, playing_ is empty and not A, so A plays; A playing gives B, and B
    // gives A.
    play(playing_ == Side::A ? Side::B : Side::A);
}

QString CompareWindow::status() const
{
    return status_->text();
}

void CompareWindow::setStatus(const QString& text)
{
    status_->setText(text);
}

void CompareWindow::keyPressEvent(QKeyEvent* event)
{
    // Auto-repeat is ignored, so holding A or B keeps one audition going instead of restarting it.
    if (event->isAutoRepeat())
        return;
    if (event->key() == Qt::Key_A)
        return play(Side::A);
    if (event->key() == Qt::Key_B)
        return play(Side::B);
    if (event->key() == Qt::Key_Space)
        return switchSides();
    QWidget::keyPressEvent(event);
}

void CompareWindow::keyReleaseEvent(QKeyEvent* event)
{
    // Releasing A or B ends whatever plays, even a side Space started; Space's release is passed
    // on, so that side plays until such a release, another play, or hiding.
    if (!event->isAutoRepeat() && (event->key() == Qt::Key_A || event->key() == Qt::Key_B))
        return stopPlaying();
    QWidget::keyReleaseEvent(event);
}

// A window put away plays on no longer.
void CompareWindow::hideEvent(QHideEvent* event)
{
    stopPlaying();
    QWidget::hideEvent(event);
}

}  // namespace velmora
