/*
 * Runs the window over the lasting voice collection: a searchable, sortable table of stored voices
 * with commands to import, export, delete, merge, mark, compare, send to a bank and find voices
 * that sound alike. It reads and writes through the CollectionFile it is given and starts long
 * work (import, check, bundles, hearing, the similarity search) on CollectionJobs, whose signals
 * bindJobs turns into progress, status and messages. Removals and marks go through VoiceChanges
 * for Undo; each change reloads the model and calls enableCommands, which sets every button from
 * the selection, read-only state and running jobs.
 */
#include "collection_window.h"
#include "dropped_files.h"

#include <array>

#include <QAction>
#include <QCoreApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QMimeData>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QTableView>
#include <QTableWidget>
#include <QVBoxLayout>

#include "collection/collection_export.h"
#include "collection/collection_import.h"
#include "collection/collection_model.h"
#include "collection/collection_file.h"
#include "collection/collection_jobs.h"
#include "collection/voice_changes.h"
#include "collection/dump_identity.h"
#include "collection/voice_collection.h"
#include "core/panel.h"
#include "core/unpack.h"
#include "synth/sound_categories.h"
#include "synth/sound_features.h"

namespace velmora {

namespace {

// Voices More Like This shows.
constexpr int kSimilarShown = 20;
// What a bundle's file is called, as Export Bundle writes it.
constexpr QLatin1String kBundleSuffix(".velmora-bundle");
}  // namespace
namespace {

using Pick = CollectionWindowSeams::Pick;

// Each command button: its object name, caption and command.
struct CommandSpec {
    // The button's object name; enableCommands decides what each button needs by this name, so
    // renaming a button changes when it is enabled.
    const char* name;
    // An untranslated caption marked with QT_TR_NOOP; buildButtons passes it through tr when it
    // makes the button.
    const char* caption;
    // Called with no arguments when the button is clicked.
    void (CollectionWindow::*run)();
};

}  // namespace

// The order of these calls matters: openCollection sets collection_, model_ and removals_, which
// buildWindow reads to decide whether to wire the table; bindJobs connects to the progress bar and
// status label that buildWindow made; enableCommands walks the buttons; hearing starts last, after
// its progress signal is connected.
CollectionWindow::CollectionWindow(CollectionFile& file, CollectionJobs& jobs, CollectionWindowSeams seams,
                                   QWidget* parent)
    : QWidget(parent, Qt::Window), seams_(std::move(seams)), file_(file), jobs_(jobs), databasePath_(file.path())
{
    setWindowTitle(tr("Voice Collection"));
    setAcceptDrops(true);
    openCollection();
    buildWindow();
    bindJobs();
    enableCommands();
    startHearing();
}

// Nothing waits here: the jobs stop on their own thread and keep what they finished.
CollectionWindow::~CollectionWindow()
{
    jobs_.stopHearing();
    jobs_.cancelImport();
    // Removed voices stay only as long as their undo does.
    if (collection_) {
        try {
            collection_->purgeRemoved();
        } catch (const CollectionError&) {
            // They are hidden all the same, and go with the next purge.
        }
    }
}

// Sets collection_, and with it model_ and removals_; on a problem all three may stay null, and
// the window then shows an empty table with every command off.
void CollectionWindow::openCollection()
{
    collection_ = file_.collection();
    // The file could not be opened: its problem text is kept in openProblem_ for the status line.
    if (!collection_ && file_.problem()) {
        const CollectionProblem problem = *file_.problem();
        openProblem_ = problem.text;
        // A file busy under another program's write, or one that cannot be used, is no reason for another collection.
        using Kind = CollectionProblem::Kind;
        // Only Foreign, Newer and Corrupt files are offered an empty collection beside them; any
        // other kind is shown as a message and leaves the window without a collection.
        const bool besideHelps = problem.kind == Kind::Foreign || problem.kind == Kind::Newer ||
                                 problem.kind == Kind::Corrupt;
        if (!besideHelps)
            showMessage(problem.text);
        else if (ask(problem.text + tr(" It is left as it is.\n\nStart with an empty collection beside it instead?")))
            collection_ = file_.useEmptyBeside();
        // The owner declined, or the file beside could not be made either.
        if (!collection_)
            return;
        // The path now names the file beside, which the status below and any later damage report
        // use.
        databasePath_ = file_.path();
        // The status keeps the first file's problem and adds where the voices are kept now.
        openProblem_ = tr("%1 This window keeps its voices in %2.").arg(openProblem_, databasePath_);
    }
    if (!collection_)
        return;
    // A read-only collection is not purged; its text stays in openProblem_, which importPaths
    // shows again when an import is tried.
    if (collection_->readOnly()) {
        openProblem_ = tr("The collection file \"%1\" is read-only: its voices are shown, and nothing in it can be "
                          "changed.")
                           .arg(databasePath_);
    } else {
        try {
            // Removed voices still in the file are dropped at opening, as the destructor drops
            // them at closing.
            collection_->purgeRemoved();
        } catch (const CollectionError& error) {
            openProblem_ = QString::fromStdString(error.what());  // hidden all the same; they go with the next purge
        }
    }
    // model_ and removals_ exist only with a collection, so their null checks elsewhere stand for
    // "no collection open".
    model_ = std::make_unique<CollectionModel>(*collection_);
    // dragEnterEvent refuses files under this folder, so rows dragged out of this table and
    // dropped back on the window import nothing.
    model_->setDragFolder(dragFolder_.path());
    removals_ = std::make_unique<VoiceChanges>(*collection_);
}

// The jobs run on the collection's thread; this window shows their progress and what they found.
void CollectionWindow::bindJobs()
{
    // Any change the file reports, such as one made through keep, reloads the list.
    connect(&file_, &CollectionFile::voicesChanged, this, [this] {
        if (model_)
            model_->reload();
    });
    // The bar stays a busy indicator until the first report gives a total.
    connect(&jobs_, &CollectionJobs::importProgress, this, [this](int done, int total) {
        progress_->setRange(0, total);
        progress_->setValue(done);
    });
    // The progress row goes, the commands come back, the report is shown, and importFinished goes
    // out last, after the status is set.
    connect(&jobs_, &CollectionJobs::importFinished, this, [this](const ImportReport& report) {
        progress_->hide();
        cancel_->hide();
        enableCommands();
        showImportReport(report);
        emit importFinished();
    });
    connect(&jobs_, &CollectionJobs::bundleFinished, this, &CollectionWindow::showBundleResult);
    // An empty optional means every page read sound, and checkFinished then carries true.
    connect(&jobs_, &CollectionJobs::checkFinished, this, [this](const std::optional<QString>& damage) {
        enableCommands();
        if (damage) {
            const QString text = tr("The collection file \"%1\" is damaged: %2").arg(databasePath_, *damage);
            setStatus(text);
            showMessage(text);
        } else {
            setStatus(tr("Checked: every page of the collection is sound."));
        }
        emit checkFinished(!damage);
    });
    connect(&jobs_, &CollectionJobs::hearingProgress, this, [this](int heard, int total) {
        setStatus(tr("Hearing the voices for their sound: %1 of %2").arg(heard).arg(total));
    });
    // A hearing that was stopped or heard nothing leaves the status as it was, but hearingFinished
    // goes out either way.
    connect(&jobs_, &CollectionJobs::hearingFinished, this, [this](int heard, bool stopped) {
        if (heard > 0 && !stopped)
            setStatus(tr("Heard %1 voices: categories and More Like This know them").arg(heard));
        emit hearingFinished();
    });
    // A failed search puts its error on the status line and opens no results window.
    connect(&jobs_, &CollectionJobs::similarFound, this, [this](const SoundSearch& found) {
        if (!found.error.isEmpty())
            setStatus(found.error);
        else
            showSimilar(found.what, found.category, found.nearest, found.dumps);
    });
}

// Builds the window top to bottom: filter row, table, command buttons, progress row, status line,
// owner strip. The table is wired to a model only when openCollection made one; without it the
// table stays empty and enableCommands turns every command off.
void CollectionWindow::buildWindow()
{
    auto* layout = new QVBoxLayout(this);
    auto* filterRow = new QHBoxLayout;
    search_ = new QLineEdit(this);
    search_->setObjectName(QStringLiteral("search"));
    search_->setPlaceholderText(tr("Search names, tags and files"));
    search_->setClearButtonEnabled(true);
    duplicatesOnly_ = new QCheckBox(tr("Duplicates only"), this);
    duplicatesOnly_->setObjectName(QStringLiteral("duplicatesOnly"));
    filterRow->addWidget(search_, 1);
    filterRow->addWidget(duplicatesOnly_);
    layout->addLayout(filterRow);

    table_ = new QTableView(this);
    table_->setObjectName(QStringLiteral("voices"));
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Editing starts with the edit key or a click on a row already selected, so a double-click
    // stays free for decodeRow.
    table_->setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
    // Rows can be dragged out; the table takes no drops of its own.
    table_->setDragDropMode(QAbstractItemView::DragOnly);
    table_->verticalHeader()->hide();
    table_->horizontalHeader()->setStretchLastSection(true);
    if (model_) {
        table_->setModel(model_.get());
        // The model lists in the order of adding already: sorting turned on asks
        // for that order and reads nothing again.
        table_->horizontalHeader()->setSortIndicator(CollectionModel::Added, Qt::AscendingOrder);
        table_->setSortingEnabled(true);
        // The search runs at once, off this thread: the window answers while it reads.
        connect(search_, &QLineEdit::textChanged, model_.get(), &CollectionModel::searchAsYouType);
        connect(model_.get(), &CollectionModel::searchFailed, this,
                [this](const QString& error) { setStatus(tr("The search failed: %1").arg(error)); });
        connect(duplicatesOnly_, &QCheckBox::toggled, model_.get(), &CollectionModel::setDuplicatesOnly);
        connect(table_, &QTableView::doubleClicked, this, &CollectionWindow::decodeRow);
        // Enter on a row does what a double-click does.
        for (const auto key : {Qt::Key_Return, Qt::Key_Enter}) {
            // WidgetShortcut: the keys act only while the table has focus, so Enter in the search
            // box decodes nothing.
            auto* enter = new QShortcut(QKeySequence(key), table_, nullptr, nullptr, Qt::WidgetShortcut);
            connect(enter, &QShortcut::activated, this, [this] {
                // Enter with no current row does nothing.
                if (table_->currentIndex().isValid())
                    decodeRow(table_->currentIndex());
            });
        }
        // Commands that need a selected voice follow the selection as rows are chosen.
        connect(table_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
                &CollectionWindow::enableCommands);
        // A reload or new search clears the selection, so the commands are checked again after
        // each reset.
        connect(model_.get(), &QAbstractItemModel::modelReset, this, &CollectionWindow::enableCommands);
    }
    layout->addWidget(table_, 1);
    layout->addWidget(buildButtons());

    auto* progressRow = new QHBoxLayout;
    progress_ = new QProgressBar(this);
    progress_->setObjectName(QStringLiteral("progress"));
    cancel_ = new QPushButton(tr("Cancel"), this);
    cancel_->setObjectName(QStringLiteral("cancelImport"));
    connect(cancel_, &QPushButton::clicked, this, &CollectionWindow::cancelImport);
    progressRow->addWidget(progress_, 1);
    progressRow->addWidget(cancel_);
    layout->addLayout(progressRow);
    // The progress row shows only while an import or bundle job runs.
    progress_->hide();
    cancel_->hide();

    status_ = new QLabel(this);
    status_->setObjectName(QStringLiteral("status"));
    status_->setWordWrap(true);
    layout->addWidget(status_);
    // Below everything written before it, so that each of those keeps its place.
    layout->addWidget(buildOwnerStrip());
    // With no model the status says so after any reason from opening; trimmed so that an empty
    // reason leaves no leading space.
    setStatus(model_ ? openProblem_ : (openProblem_ + tr(" No collection is open.")).trimmed());

    // The action sits on the window, so the Undo key undoes the last change recorded by removals_
    // wherever focus is in the window.
    auto* undoAction = new QAction(tr("Undo"), this);
    undoAction->setShortcut(QKeySequence::Undo);
    connect(undoAction, &QAction::triggered, this, &CollectionWindow::undoRemoval);
    addAction(undoAction);
    auto* deleteAction = new QAction(tr("Delete"), this);
    deleteAction->setShortcut(QKeySequence::Delete);
    connect(deleteAction, &QAction::triggered, this, &CollectionWindow::deleteSelected);
    // The Delete key reaches the same removal as the Delete button, and Undo brings it back.
    table_->addAction(deleteAction);
}

// Every command button made here is added to commands_, which enableCommands walks by object name.
QWidget* CollectionWindow::buildButtons()
{
    // Built once per program run; the captions are translated each time buildButtons runs.
    static const std::array kCommands{
        CommandSpec{"importFiles", QT_TR_NOOP("Import Files..."), &CollectionWindow::importFiles},
        CommandSpec{"importFolder", QT_TR_NOOP("Import Folder..."), &CollectionWindow::importFolder},
        CommandSpec{"exportFile", QT_TR_NOOP("Export..."), &CollectionWindow::exportFile},
        CommandSpec{"exportSingles", QT_TR_NOOP("Export Single Files..."), &CollectionWindow::exportSingleFiles},
        CommandSpec{"delete", QT_TR_NOOP("Delete"), &CollectionWindow::deleteSelected},
        CommandSpec{"merge", QT_TR_NOOP("Merge Duplicates"), &CollectionWindow::mergeDuplicates},
        CommandSpec{"addFromPanel", QT_TR_NOOP("Add from Panel"), &CollectionWindow::addFromPanel},
        CommandSpec{"sendToBank", QT_TR_NOOP("Send to Bank"), &CollectionWindow::sendToBank},
        CommandSpec{"check", QT_TR_NOOP("Check Collection"), &CollectionWindow::checkCollection},
        CommandSpec{"moreLikeThis", QT_TR_NOOP("More Like This"), &CollectionWindow::moreLikeThis},
        CommandSpec{"moreLikePanel", QT_TR_NOOP("More Like Panel"), &CollectionWindow::similarToPanelRequested},
    };
    // Two rows, the file commands above and the voice commands below, so
    // that the window fits a screen 1024 pixels wide.
    constexpr std::size_t kFileCommands = 6;
    auto* buttons = new QWidget(this);
    auto* rows = new QVBoxLayout(buttons);
    rows->setContentsMargins(0, 0, 0, 0);
    auto* fileRow = new QHBoxLayout;
    auto* row = new QHBoxLayout;
    rows->addLayout(fileRow);
    rows->addLayout(row);
    for (std::size_t i = 0; i < kCommands.size(); ++i) {
        const CommandSpec& spec = kCommands[i];
        auto* button = new QPushButton(tr(spec.caption), buttons);
        button->setObjectName(QLatin1String(spec.name));
        connect(button, &QPushButton::clicked, this, spec.run);
        (i < kFileCommands ? fileRow : row)->addWidget(button);
        // Kept for enableCommands; bank_, the undo button and the two check boxes are not in this
        // list.
        commands_.push_back(button);
    }
    // The bank number sent is this box's index plus one, so item 0 is bank 1.
    bank_ = new QComboBox(buttons);
    bank_->setObjectName(QStringLiteral("bank"));
    for (const std::string_view item : kBankItems)
        bank_->addItem(QString::fromLatin1(item.data(), static_cast<qsizetype>(item.size())));
    row->addWidget(bank_);

    auto* undoButton = new QPushButton(tr("Undo"), buttons);
    undoButton->setObjectName(QStringLiteral("undo"));
    // Off until removals_ has something to undo; enableCommands updates it after each change.
    undoButton->setEnabled(false);
    connect(undoButton, &QPushButton::clicked, this, &CollectionWindow::undoRemoval);
    undoButton_ = undoButton;
    fileRow->addWidget(undoButton);

    keepBroken_ = new QCheckBox(tr("Keep broken dumps"), buttons);
    keepBroken_->setObjectName(QStringLiteral("keepBroken"));
    keepBroken_->setToolTip(tr("Store voice dumps whose checksum alone is wrong"));
    fileRow->addWidget(keepBroken_);
    keepCopies_ = new QCheckBox(tr("Keep copies"), buttons);
    keepCopies_->setObjectName(QStringLiteral("keepCopies"));
    keepCopies_->setToolTip(tr("Store a voice the collection holds already once more"));
    fileRow->addWidget(keepCopies_);
    fileRow->addStretch(1);
    row->addStretch(1);
    return buttons;
}

// What the owner thinks of the voices, their lineage, a comparison, and bundles.
QWidget* CollectionWindow::buildOwnerStrip()
{
    auto* strip = new QWidget(this);
    strip->setObjectName(QStringLiteral("ownerStrip"));
    auto* row = new QHBoxLayout(strip);
    row->setContentsMargins(0, 0, 0, 0);
    // Makes a button, wires it and adds it to commands_ as buildButtons does, so enableCommands
    // rules these buttons too.
    const auto add = [&](const char* name, const QString& caption, void (CollectionWindow::*run)()) {
        auto* button = new QPushButton(caption, strip);
        button->setObjectName(QLatin1String(name));
        connect(button, &QPushButton::clicked, this, run);
        row->addWidget(button);
        commands_.push_back(button);
    };
    add("favourite", tr("\u2665 Fa&vourite"), &CollectionWindow::toggleFavourite);
    // Item 0 is the prompt, items 1 to 5 show one to five stars, item 6 clears the rating.
    rating_ = new QComboBox(strip);
    rating_->setObjectName(QStringLiteral("rating"));
    rating_->setToolTip(tr("Rate the selected voices"));
    rating_->addItem(tr("Rate..."));
    for (int stars = 1; stars <= 5; ++stars)
        rating_->addItem(QString(stars, QChar(0x2605)));
    rating_->addItem(tr("No rating"));
    // activated fires even when the same item is chosen again, so rating twice still rates; item 6
    // becomes rating 0, item 3 rating 3, and the box returns to the prompt at once.
    connect(rating_, &QComboBox::activated, this, [this](int item) {
        if (item > 0)
            rateSelected(item == 6 ? 0 : item);
        rating_->setCurrentIndex(0);
    });
    row->addWidget(rating_);
    add("hide", tr("&Hide / Show"), &CollectionWindow::toggleHidden);
    showHidden_ = new QCheckBox(tr("Show hidden"), strip);
    showHidden_->setObjectName(QStringLiteral("showHidden"));
    connect(showHidden_, &QCheckBox::toggled, this, &CollectionWindow::setShowHidden);
    row->addWidget(showHidden_);
    // The doubled ampersand shows one ampersand in the caption.
    add("family", tr("Parents && &Children..."), &CollectionWindow::showFamily);
    add("compare", tr("Co&mpare..."), &CollectionWindow::compareSelected);
    add("exportBundle", tr("Export &Bundle..."), &CollectionWindow::exportBundleFile);
    add("importBundle", tr("Import B&undle..."), &CollectionWindow::importBundleFile);
    row->addStretch(1);
    return strip;
}

// Applies one change of marks to every selected voice through removals_, which records it for
// Undo, then reloads the list and restores the selection.
void CollectionWindow::markSelected(const MarksChange& change, const QString& what)
{
    const QList<qint64> ids = selectedIds();
    // No collection or nothing selected: only the status changes.
    if (!removals_ || ids.isEmpty())
        return setStatus(tr("Select a voice first"));
    // Rows are remembered before the reload, which clears the selection.
    const QModelIndexList before = table_->selectionModel()->selectedRows();
    const std::optional<QString> failure = removals_->mark(ids, change, what);
    // A voice hidden by this mark leaves the list, so its old row may now hold another voice; the
    // loop below reselects a row only if its voice is in ids. Hiding rows 3 and 4 of ten moves the
    // voices of rows 5 and 6 up into them, and those stay unselected.
    model_->reload();
    // The voices marked stay selected where they still are in the list, for the next mark.
    for (const QModelIndex& was : before)
        if (was.row() < model_->rowCount() && ids.contains(model_->idAt(was.row())))
            table_->selectionModel()->select(model_->index(was.row(), 0),
                                             QItemSelectionModel::Select | QItemSelectionModel::Rows);
    enableCommands();
    // A failure is shown as a message, and the status keeps its previous text.
    if (failure)
        return showMessage(*failure);
    // %n picks the plural from the count, as in "Hidden: 3 voice(s)."
    setStatus(tr("%1: %n voice(s).", nullptr, static_cast<int>(ids.size())).arg(what));
}

void CollectionWindow::toggleFavourite()
{
    // If every selected voice is a favourite already the click takes the mark off; if any is not,
    // all become favourites.
    const bool allStarred = removals_ && removals_->allMarked(selectedIds(), &VoiceMarks::favourite);
    markSelected({.favourite = !allStarred}, allStarred ? tr("No longer a favourite") : tr("Favourite"));
}

void CollectionWindow::rateSelected(int rating)
{
    // 0 clears the rating, which the box's last item asks for.
    markSelected({.rating = rating}, rating == 0 ? tr("No rating") : tr("Rated %1").arg(rating));
}

// Hidden voices leave the list: one hides; with hidden ones shown, all of the selected hidden show again.
void CollectionWindow::toggleHidden()
{
    const bool allHidden = removals_ && removals_->allMarked(selectedIds(), &VoiceMarks::hidden);
    markSelected({.hidden = !allHidden}, allHidden ? tr("Shown again") : tr("Hidden"));
}

void CollectionWindow::setShowHidden(bool shown)
{
    // Called from the box's own toggled signal the states already agree; setChecked runs only when
    // another caller sets the state.
    if (showHidden_ && showHidden_->isChecked() != shown)
        showHidden_->setChecked(shown);
    if (model_)
        model_->setShowHidden(shown);
}

// Lists what made one voice, its parents and its children in a window built at first use and then
// refilled; each item stores the id to walk to.
void CollectionWindow::showFamily()
{
    const QList<qint64> ids = selectedIds();
    if (!collection_ || ids.size() != 1)
        return setStatus(tr("Select one voice to see its parents and children"));
    if (!familyWindow_) {
        familyWindow_ = new QWidget(this, Qt::Window);
        familyWindow_->setObjectName(QStringLiteral("familyWindow"));
        auto* layout = new QVBoxLayout(familyWindow_);
        familyList_ = new QListWidget(familyWindow_);
        familyList_->setObjectName(QStringLiteral("family"));
        layout->addWidget(familyList_);
        auto* hint = new QLabel(tr("Double-click or Enter on a voice of the collection to go to it."), familyWindow_);
        layout->addWidget(hint);
        connect(familyList_, &QListWidget::itemActivated, this, [this](QListWidgetItem* item) {
            const qint64 id = item->data(Qt::UserRole).toLongLong();
            // 0 marks a line with no voice to go to: the made-by line, a parent not in the
            // collection, or the notice that nothing is known.
            if (id > 0)
                walkTo(id);
        });
        familyWindow_->resize(420, 300);
    }
    const qint64 id = ids.front();
    const std::optional<VoiceRow> row = collection_->row(id);
    familyWindow_->setWindowTitle(tr("Parents and Children of %1").arg(row ? row->name : QString()));
    familyList_->clear();
    const auto addLine = [this](const QString& text, qint64 walkable) {
        auto* item = new QListWidgetItem(text, familyList_);
        item->setData(Qt::UserRole, walkable);
    };
    if (row && !row->made.isEmpty())
        addLine(tr("Made by %1").arg(row->made), 0);
    const QList<VoiceParent> parents = collection_->parents(id);
    // A parent known only by its text gets 0 and is listed but not walkable.
    for (const VoiceParent& parent : parents)
        addLine(tr("Parent: %1").arg(parent.text()), parent.id.value_or(0));
    for (const qint64 child : collection_->children(id)) {
        const std::optional<VoiceRow> grown = collection_->row(child);
        addLine(tr("Child: #%1 %2").arg(child).arg(grown ? grown->name : QString()), child);
    }
    if (familyList_->count() == 0)
        addLine(tr("No parents or children are known"), 0);
    familyWindow_->show();
    familyWindow_->raise();
}

// The list shows that voice alone ("id:N" in the search), selected, and its own family.
void CollectionWindow::walkTo(qint64 id)
{
    // With no model there is no list to search.
    if (!model_)
        return;
    {
        // Searched at once, here, rather than as typed: the list shows the voice before anything else happens.
        const QSignalBlocker quiet(search_);
        search_->setText(QStringLiteral("id:%1").arg(id));
    }
    model_->setSearch(search_->text());
    // Selects the first row, where the id search puts the voice.
    table_->selectRow(0);
    // An open family window follows to the voice walked to, since showFamily reads the new
    // selection.
    if (familyWindow_ && familyWindow_->isVisible())
        showFamily();
}

// One selected voice is compared with the panel, two with each other; with one, the second name
// and dump go out empty.
void CollectionWindow::compareSelected()
{
    const QList<qint64> ids = selectedIds();
    if (!collection_ || ids.isEmpty() || ids.size() > 2)
        return setStatus(tr("Select two voices to compare, or one to compare with the panel"));
    const std::optional<VoiceRow> a = collection_->row(ids.front());
    const std::optional<VoiceRow> b = ids.size() == 2 ? collection_->row(ids.back()) : std::nullopt;
    // A row that is gone from the file ends the command without a message.
    if (!a)
        return;
    emit compareRequested(a->name, collection_->dump(a->id), b ? b->name : QString(),
                          b ? collection_->dump(b->id) : QByteArray());
}

// Ends both bundle export and bundle import; the list reloads only when the job reports that
// voices changed.
void CollectionWindow::showBundleResult(const QString& said, bool changed)
{
    progress_->hide();
    if (changed && model_)
        model_->reload();
    enableCommands();
    setStatus(said);
    emit bundleFinished(said);
}

// A bundle is written and read on the collection's thread; the bar moves meanwhile.
void CollectionWindow::exportBundleFile()
{
    const QStringList file = choose(Pick::BundleToWrite);
    if (file.isEmpty() || !jobs_.startBundleExport(file.front()))
        return;
    // A busy indicator until showBundleResult hides the bar.
    progress_->setRange(0, 0);
    progress_->show();
    // With the job running, both buttons whose names end in "Bundle" turn off.
    enableCommands();
    setStatus(tr("Writing the bundle..."));
}

void CollectionWindow::importBundleFile()
{
    const QStringList file = choose(Pick::BundleToRead);
    if (!file.isEmpty())
        readBundle(file.front());
}

// Shared by Import Bundle and by a lone bundle file chosen or dropped for import.
void CollectionWindow::readBundle(const QString& file)
{
    if (!jobs_.startBundleImport(file))
        return;
    progress_->setRange(0, 0);
    progress_->show();
    enableCommands();
    setStatus(tr("Reading the bundle..."));
}

// A button is on only when a collection is open, a voice is selected if it needs one, no import
// runs for an import button, the file is writable for a command that changes it, no check runs for
// Check, and no bundle job runs for a bundle button. On a read-only file with a row selected,
// Export is on and Delete is off.
void CollectionWindow::enableCommands()
{
    const bool open = hasCollection();
    const bool chosen = open && !selectedIds().isEmpty();
    for (QPushButton* button : commands_) {
        const QString name = button->objectName();
        const bool needsChoice = name == QLatin1String("delete") || name == QLatin1String("sendToBank") ||
                                 name == QLatin1String("exportFile") || name == QLatin1String("exportSingles") ||
                                 name == QLatin1String("moreLikeThis") || name == QLatin1String("favourite") ||
                                 name == QLatin1String("hide") || name == QLatin1String("family") ||
                                 name == QLatin1String("compare");
        // importFiles, importFolder and importBundle all count as import commands.
        const bool importCommand = name.startsWith(QLatin1String("import"));
        const bool changes = importCommand || name == QLatin1String("delete") || name == QLatin1String("merge") ||
                             name == QLatin1String("addFromPanel") || name == QLatin1String("favourite") ||
                             name == QLatin1String("hide") || name == QLatin1String("importBundle");
        const bool bundleCommand = name.endsWith(QLatin1String("Bundle"));
        // Check stays off while a check runs; the check's end calls enableCommands again.
        const bool checking = name == QLatin1String("check") && jobs_.checking();
        // open is tested first, so collection_ is never read while null.
        button->setEnabled(open && (!needsChoice || chosen) && !(importCommand && importing()) &&
                           !(changes && collection_->readOnly()) && !checking && !(bundleCommand && jobs_.bundling()));
    }
    search_->setEnabled(open);
    duplicatesOnly_->setEnabled(open);
    // Rating needs a selection and a writable file, like the mark buttons.
    if (rating_)
        rating_->setEnabled(open && chosen && !collection_->readOnly());
    if (showHidden_)
        showHidden_->setEnabled(open);
    if (undoButton_) {
        undoButton_->setEnabled(removals_ && removals_->canUndo());
        // The tooltip says what Undo would undo.
        undoButton_->setToolTip(removals_ ? removals_->undoText() : QString());
    }
}

bool CollectionWindow::hasCollection() const
{
    return collection_ != nullptr;
}

void CollectionWindow::setStatus(const QString& text)
{
    status_->setText(text);
}

void CollectionWindow::showMessage(const QString& text)
{
    if (seams_.showMessage)
        seams_.showMessage(text);
    else
        QMessageBox::information(this, windowTitle(), text);
}

bool CollectionWindow::ask(const QString& question)
{
    if (seams_.ask)
        return seams_.ask(question);
    return QMessageBox::question(this, windowTitle(), question) == QMessageBox::Yes;
}

// Each seam, when set, replaces the matching dialog. Every pick returns a list: possibly several
// files for FilesToImport, otherwise one path, or none if the dialog was cancelled.
QStringList CollectionWindow::choose(Pick pick)
{
    if (seams_.choose)
        return seams_.choose(pick);
    const QString filter = tr("SysEx files (*.syx);;All files (*)");
    QString one;
    switch (pick) {
    case Pick::FilesToImport:
        // Bundles are offered here too; importPaths sends a lone chosen bundle to readBundle.
        return QFileDialog::getOpenFileNames(
            this, tr("Import Voices"), {},
            tr("SysEx files (*.syx);;VELMORA bundles (*.velmora-bundle);;All files (*)"));
    case Pick::FolderToImport:
        one = QFileDialog::getExistingDirectory(this, tr("Import a Folder of Voices"));
        break;
    case Pick::FileToWrite:
        one = QFileDialog::getSaveFileName(this, tr("Export Voices"), {}, filter);
        break;
    case Pick::FolderToWrite:
        one = QFileDialog::getExistingDirectory(this, tr("Export a File for Each Voice"));
        break;
    case Pick::BundleToWrite:
        one = QFileDialog::getSaveFileName(this, tr("Export the Collection as a Bundle"), {},
                                           tr("VELMORA bundles (*.velmora-bundle);;All files (*)"));
        break;
    case Pick::BundleToRead:
        one = QFileDialog::getOpenFileName(this, tr("Import a Bundle"), {},
                                           tr("VELMORA bundles (*.velmora-bundle);;All files (*)"));
        break;
    }
    // The empty string of a cancelled dialog becomes an empty list, which every caller takes as
    // nothing chosen.
    return one.isEmpty() ? QStringList() : QStringList{one};
}

std::optional<QString> CollectionWindow::askName(const QString& prompt, const QString& proposed)
{
    if (seams_.askName)
        return seams_.askName(prompt, proposed);
    bool ok = false;
    const QString name = QInputDialog::getText(this, windowTitle(), prompt, QLineEdit::Normal, proposed, &ok);
    // nullopt means cancelled; an empty name is returned as typed and left to the caller.
    return ok ? std::optional<QString>(name) : std::nullopt;
}

QList<qint64> CollectionWindow::selectedIds() const
{
    if (!model_ || !table_ || !table_->selectionModel())
        return {};
    // Maps the selected rows through the model to collection ids, whatever the sort or search.
    return model_->idsAt(table_->selectionModel()->selectedRows());
}

// Only a single selection counts; none or several give nullopt.
std::optional<std::pair<QString, QByteArray>> CollectionWindow::selectedVoice() const
{
    const QList<qint64> ids = selectedIds();
    if (ids.size() != 1 || !collection_)
        return std::nullopt;
    try {
        if (const std::optional<VoiceRow> row = collection_->row(ids.front()))
            return std::pair{row->name, collection_->dump(row->id)};
    } catch (const CollectionError&) {
        // A row that cannot be read is no voice to take.
    }
    return std::nullopt;
}

bool CollectionWindow::addVoice(const QByteArray& dump, const QString& name, const QString& origin)
{
    // The new voice is built inside keep, after it has checked for a collection.
    return keep([&] { return NewVoice{dump, name, {origin}}; });
}

bool CollectionWindow::addGrownVoice(const QByteArray& dump, const QString& name, const QString& made,
                                     const std::vector<QByteArray>& parentDumps, const QStringList& parentNames)
{
    // Built only after keep has checked collection_, since parentsBySound reads it.
    return keep([&] {
        return NewVoice{dump, name, {VoiceOrigin::kEdited}, {}, made, collection_->parentsBySound(parentDumps, parentNames)};
    });
}

// Adds one voice and tells the file of the change; a CollectionError gives false and tells the
// file nothing.
bool CollectionWindow::keep(const std::function<NewVoice()>& voice)
{
    if (!collection_)
        return false;
    try {
        collection_->add(voice());
    } catch (const CollectionError&) {
        return false;
    }
    file_.noteVoicesChanged();
    return true;
}

void CollectionWindow::importPaths(const QStringList& paths)
{
    // One import at a time: a request while one runs is dropped.
    if (!collection_ || importing() || paths.isEmpty())
        return;
    if (collection_->readOnly()) {
        // openProblem_ holds the read-only text set at opening.
        showMessage(openProblem_);
        return;
    }
    // A bundle, chosen or dropped, is read as Import Bundle reads it.
    const auto isBundle = [](const QString& path) { return path.endsWith(kBundleSuffix, Qt::CaseInsensitive); };
    // One bundle goes to readBundle; a bundle together with two .syx files imports nothing at all.
    if (std::ranges::any_of(paths, isBundle)) {
        if (paths.size() == 1)
            readBundle(paths.front());
        else
            setStatus(tr("A bundle is imported on its own: choose or drop it alone"));
        return;
    }
    // The two check boxes are read once, here, as the import starts.
    const ImportOptions options{.keepBroken = keepBroken_->isChecked(), .keepCopies = keepCopies_->isChecked()};
    if (!jobs_.startImport(paths, options))
        return;
    progress_->setRange(0, 0);
    progress_->show();
    cancel_->show();
    setStatus(tr("Importing..."));
    // With the import running, the import buttons turn off and dragEnterEvent refuses drops.
    enableCommands();
}

// Reads every page of the file on the collection's thread (seconds for a large
// collection); the window answers meanwhile.
void CollectionWindow::checkCollection()
{
    if (!collection_ || !jobs_.startCheck())
        return;
    setStatus(tr("Checking every page of the collection..."));
    enableCommands();
}

void CollectionWindow::cancelImport()
{
    jobs_.cancelImport();
}

bool CollectionWindow::importing() const
{
    return jobs_.importing();
}

bool CollectionWindow::hearing() const
{
    return jobs_.hearing();
}

void CollectionWindow::showImportReport(const ImportReport& report)
{
    const QStringList lines = report.lines();
    // The first line is the summary; a longer report also goes to a message.
    setStatus(lines.front());
    if (lines.size() > 1)
        showMessage(lines.join(QLatin1Char('\n')));
}

void CollectionWindow::dragEnterEvent(QDragEnterEvent* event)
{
    const QStringList files = localFiles(event->mimeData());
    const bool ours = std::ranges::any_of(files, [this](const QString& file) {
        // Files under dragFolder_ come from this window's own drag; dropping them back would
        // import a voice into its own collection again.
        return file.startsWith(dragFolder_.path() + QLatin1Char('/'));
    });
    // A drop is accepted only with a collection open, no import running, at least one local file
    // and none of the window's own.
    if (hasCollection() && !importing() && !files.isEmpty() && !ours)
        event->acceptProposedAction();
}

void CollectionWindow::dropEvent(QDropEvent* event)
{
    importPaths(localFiles(event->mimeData()));
    event->acceptProposedAction();
}

void CollectionWindow::importFiles()
{
    importPaths(choose(Pick::FilesToImport));
}

void CollectionWindow::importFolder()
{
    importPaths(choose(Pick::FolderToImport));
}

void CollectionWindow::exportFile()
{
    const QList<qint64> ids = selectedIds();
    const QStringList file = choose(Pick::FileToWrite);
    if (ids.isEmpty() || file.isEmpty())
        return;
    // Five chosen voices make a whole set of user banks.
    const BankNumbers banks = ids.size() == 5 && ask(tr("Number the five voices for banks 1 to 5?"))
                                  ? BankNumbers::OneToFive
                                  : BankNumbers::AsStored;
    // A failure text from the export is shown as a message; otherwise the status names the file
    // written.
    if (const auto failure = exportMultiVoiceFile(*collection_, ids, file.front(), banks))
        showMessage(*failure);
    else
        setStatus(tr("Wrote %n voice(s) to %1.", nullptr, static_cast<int>(ids.size())).arg(file.front()));
}

void CollectionWindow::exportSingleFiles()
{
    const QList<qint64> ids = selectedIds();
    const QStringList folder = choose(Pick::FolderToWrite);
    if (ids.isEmpty() || folder.isEmpty())
        return;
    const SingleFilesExport done = velmora::exportSingleFiles(*collection_, ids, folder.front());
    // The count is of files written, which can be fewer than the voices chosen when some failed.
    setStatus(tr("Wrote %n file(s) to %1.", nullptr, static_cast<int>(done.written.size())).arg(folder.front()));
    if (!done.failures.isEmpty())
        showMessage(done.failures.join(QLatin1Char('\n')));
}

// Removes through removals_ so Undo can bring the voices back, then reloads the list and the
// commands.
void CollectionWindow::removeVoices(const QList<qint64>& ids, const QString& what)
{
    if (ids.isEmpty())
        return;
    const std::optional<QString> failure = removals_->remove(ids, what);
    model_->reload();
    enableCommands();
    if (failure)
        showMessage(*failure);
    else
        setStatus(tr("%1: %n voice(s) removed.", nullptr, static_cast<int>(ids.size())).arg(what));
}

void CollectionWindow::undoRemoval()
{
    if (!removals_ || !removals_->canUndo())
        return;
    const std::optional<QString> failure = removals_->undo();
    model_->reload();
    enableCommands();
    if (failure)
        showMessage(*failure);
}

void CollectionWindow::deleteSelected()
{
    if (collection_)
        removeVoices(selectedIds(), tr("Delete"));
}

void CollectionWindow::mergeDuplicates()
{
    if (!collection_)
        return;
    // The chosen voices stay and their copies go; with none chosen, the first of each sound stays.
    const QList<qint64> chosen = selectedIds();
    // With voices A, A2 and B, where A2 copies A: nothing selected removes A2; A2 selected removes
    // A and keeps A2.
    removeVoices(chosen.isEmpty() ? collection_->laterCopies() : collection_->copiesOf(chosen), tr("Merge duplicates"));
}

void CollectionWindow::sendToBank()
{
    const QList<qint64> ids = selectedIds();
    if (ids.isEmpty())
        return;
    const int bank = bank_->currentIndex() + 1;
    const std::optional<VoiceRow> row = collection_->row(ids.front());
    // sending_ names the voice until sendFinished reports the result; empty means no send from
    // this window is pending.
    sending_ = tr("\u201C%1\u201D to BANK %2").arg(row ? row->name : QString()).arg(bank);
    setStatus(tr("Sending %1...").arg(sending_));
    // The dump is renumbered for the chosen bank before it goes out with the bank number.
    emit sendToBankRequested(dumpForBank(collection_->dump(ids.front()), bank), bank);
}

void CollectionWindow::sendFinished(bool sent, const QString& status)
{
    // A result with nothing pending here is not reported.
    if (sending_.isEmpty())
        return;
    // exchange reads the name and clears it, so a second result for the same send is ignored.
    setStatus(sent ? tr("Sent %1.").arg(std::exchange(sending_, {}))
                   : tr("Not sent %1:%2").arg(std::exchange(sending_, {}), status));
}

// Every voice not heard yet is heard on the collection's thread, a slice at a time.
void CollectionWindow::startHearing()
{
    // A read-only collection is never heard.
    if (collection_ && !collection_->readOnly())
        jobs_.startHearing();
}

void CollectionWindow::stopHearing()
{
    jobs_.stopHearing();
}

void CollectionWindow::moreLikeThis()
{
    const QList<qint64> ids = selectedIds();
    if (ids.size() != 1 || !collection_)
        return;
    try {
        const std::optional<VoiceRow> row = collection_->row(ids.front());
        // A row that is gone from the file shows nothing.
        if (row)
            showSimilarTo(collection_->dump(row->id), row->name, row->id);
    } catch (const CollectionError& error) {
        // A row that fails to read puts its error on the status line.
        setStatus(QString::fromUtf8(error.what()));
    }
}

// The nearest voices by sound: the distance sums each feature's difference
// over the step a listener hears as clearly different (times in octaves), so
// 0 is the same sound and about 1 a voice that differs clearly in one way.
// Hearing the sound and reading every sound heard run on the collection's own
// thread; the list comes back when they are done.
void CollectionWindow::showSimilarTo(const QByteArray& dump, const QString& what, std::optional<qint64> except)
{
    if (!collection_)
        return;
    setStatus(tr("Looking for voices like \"%1\"...").arg(what));
    // Hidden voices are found only while they are shown.
    jobs_.findSimilar(dump, what, except, kSimilarShown, showHidden_ && showHidden_->isChecked());
}

// Builds the results window at first use and refills it each time; similarDumps_ keeps the dumps
// in row order, so a double-click on row r decodes the r-th dump.
void CollectionWindow::showSimilar(const QString& what, const QString& category,
                                   const QList<VoiceCollection::Similar>& nearest, const QList<QByteArray>& dumps)
{
    if (!similarWindow_) {
        similarWindow_ = new QWidget(this, Qt::Window);
        similarWindow_->setObjectName(QStringLiteral("similarVoices"));
        auto* layout = new QVBoxLayout(similarWindow_);
        similarTitle_ = new QLabel(similarWindow_);
        similarTitle_->setWordWrap(true);
        layout->addWidget(similarTitle_);
        similarList_ = new QTableWidget(0, 3, similarWindow_);
        similarList_->setHorizontalHeaderLabels({tr("Name"), tr("Category"), tr("Distance")});
        similarList_->setEditTriggers(QAbstractItemView::NoEditTriggers);
        similarList_->setSelectionBehavior(QAbstractItemView::SelectRows);
        similarList_->verticalHeader()->hide();
        similarList_->horizontalHeader()->setStretchLastSection(true);
        connect(similarList_, &QTableWidget::cellDoubleClicked, this, [this](int row) {
            // A row beyond the kept dumps does nothing.
            if (row >= 0 && row < similarDumps_.size())
                emit decodeRequested(similarDumps_.at(row));
        });
        layout->addWidget(similarList_, 1);
        similarWindow_->resize(460, 420);
    }
    similarWindow_->setWindowTitle(tr("More like %1").arg(what));
    similarTitle_->setText(tr("Nearest to \"%1\" by sound (%2), nearest first. The distance weighs loudness, "
                              "brightness, inharmonicity, noisiness, attack, decay, sustain and release, each by "
                              "the step heard as clearly different: 0 is the same sound.%3 Double-click to put one "
                              "on the panel.")
                               .arg(what, category,
                                    hearing() ? tr(" Voices are still being heard; those not heard yet are left out.")
                                              : QString()));
    similarDumps_ = dumps;
    similarList_->setRowCount(static_cast<int>(nearest.size()));
    for (int row = 0; row < nearest.size(); ++row) {
        const VoiceCollection::Similar& voice = nearest.at(row);
        similarList_->setItem(row, 0, new QTableWidgetItem(voice.row.name));
        similarList_->setItem(row, 1, new QTableWidgetItem(voice.row.category));
        // Shown to three decimals: 0.000 is the same sound, about 1 a clear difference in one
        // feature.
        similarList_->setItem(row, 2, new QTableWidgetItem(QString::number(voice.distance, 'f', 3)));
    }
    similarList_->resizeColumnsToContents();
    setStatus(tr("%1 voices like \"%2\"").arg(nearest.size()).arg(what));
    similarWindow_->show();
    similarWindow_->raise();
    emit similarShown();
}

void CollectionWindow::addFromPanel()
{
    // The panel's voice most likely grew from the row last put on it: its name is proposed.
    const std::optional<QString> name = askName(tr("Name of the panel's voice:"), panelVoiceName_);
    // A cancelled or blank name adds nothing; the name goes out trimmed.
    if (name && !name->trimmed().isEmpty())
        emit addFromPanelRequested(name->trimmed());
}

void CollectionWindow::decodeRow(const QModelIndex& index)
{
    if (!index.isValid() || !collection_)
        return;
    // Remembered so that Add from Panel proposes this name for the panel's voice.
    panelVoiceName_ = model_->index(index.row(), CollectionModel::Name).data().toString();
    // The id comes from the model's row, so the dump matches the row shown whatever the sort.
    emit decodeRequested(collection_->dump(model_->idAt(index.row())));
}

}  // namespace velmora
