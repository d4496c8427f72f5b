/*
 * Serves the collection's voices to a Qt table view, reading rows from VoiceCollection a page of
 * kPageRows at a time and holding only the kPagesHeld pages used most lately. Every row lookup
 * goes through page(), which returns a held page or reads one with readPage(). readPage() finds a
 * page by key from a neighbour's edge row or from the page ends the PageSearch thread reported,
 * and otherwise by offset. reload() counts the query's rows on this thread, while a typed search
 * goes to PageSearch: its first answer replaces the rows, and a later count-only answer extends
 * them, with fetchMore() adding pages in between. The request numbers in typedSearch_ and
 * endsAsked_ let answers meant for an older search or list be dropped.
 */
#include "collection_model.h"

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

#include <QDir>
#include <QMimeData>
#include <QUrl>

#include "collection_export.h"
#include "page_search.h"
#include "voice_drag.h"

namespace velmora {
namespace {

// Each column: its header, the order it sorts by, and whether it is edited in place.
struct ColumnSpec {
    CollectionModel::Column column;
    const char* header;
    std::optional<VoiceOrder> order;
    bool editable;
};

// Looked up by position in columnSpec(), so the entries must stay in the order of the Column enum;
// the constructor's static_assert checks only that the count matches.
constexpr std::array kColumns{
    ColumnSpec{CollectionModel::Name, "Name", VoiceOrder::Name, true},
    ColumnSpec{CollectionModel::Bank, "Bank", std::nullopt, false},
    ColumnSpec{CollectionModel::Origin, "Origin", VoiceOrder::Origin, false},
    ColumnSpec{CollectionModel::Added, "Added", VoiceOrder::Added, false},
    ColumnSpec{CollectionModel::Copies, "Copies", std::nullopt, false},
    ColumnSpec{CollectionModel::Tags, "Tags", std::nullopt, true},
    // Heard from the sound, or the user's own tag "category:NAME".
    ColumnSpec{CollectionModel::Category, "Category", std::nullopt, false},
    // The owner's marks: stars for the rating, a heart for a favourite, "hidden" while shown.
    ColumnSpec{CollectionModel::Rating, "Rating", VoiceOrder::Rating, false},
};

const ColumnSpec* columnSpec(int column)
{
    // Any section outside the table, such as -1 or 8, gives null, and callers then fall back to
    // the base class or refuse the edit.
    return column >= 0 && column < static_cast<int>(kColumns.size()) ? &kColumns[static_cast<std::size_t>(column)]
                                                                      : nullptr;
}

QVariant shown(const VoiceRow& row, int column)
{
    switch (column) {
    case CollectionModel::Name:
        return row.name;
    case CollectionModel::Bank:
        return row.bank;
    case CollectionModel::Origin:
        return row.origin.text();
    case CollectionModel::Added:
        // Stored times are shown in the user's local zone, to the second.
        return row.added.toLocalTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    case CollectionModel::Copies:
        // A voice whose sound no other voice holds shows an empty cell rather than 0.
        return row.copies > 0 ? QVariant(row.copies) : QVariant(QString());
    case CollectionModel::Tags:
        return row.tags;
    case CollectionModel::Category:
        return row.category;
    // For example, a rating of 3 with favourite set and not hidden gives three stars, a space,
    // then the heart; the marks are joined by single spaces.
    case CollectionModel::Rating: {
        QStringList marks;
        if (row.rating > 0)
            marks << QString(row.rating, QChar(0x2605));
        if (row.favourite)
            marks << QString(QChar(0x2665));
        if (row.hidden)
            marks << QStringLiteral("hidden");
        return marks.join(QLatin1Char(' '));
    }
    }
    return {};
}

// Pages held at once: a few screens around the rows shown.
constexpr std::size_t kPagesHeld = 16;

}  // namespace

CollectionModel::CollectionModel(VoiceCollection& collection, QObject* parent)
    : QAbstractTableModel(parent), collection_(collection)
{
    // columnCount() and headerData() index kColumns directly, so it needs exactly one entry per
    // Column value.
    static_assert(kColumns.size() == CollectionModel::Rating + 1);
    typingPause_.setSingleShot(true);
    typingPause_.setInterval(kTypingPauseMs);
    connect(&typingPause_, &QTimer::timeout, this, &CollectionModel::runTypedSearch);
    // The count is read at once, so the table has its rows before any view asks.
    reload();
}

CollectionModel::~CollectionModel() = default;

int CollectionModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : rows_;
}

int CollectionModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(kColumns.size());
}

QVariant CollectionModel::data(const QModelIndex& index, int role) const
{
    // rowAt() may read a page from the database. A row past the end, or one on a page that failed
    // to read, gives an empty variant for every role.
    const VoiceRow* shownRow = index.isValid() ? rowAt(index.row()) : nullptr;
    if (shownRow == nullptr)
        return {};
    const VoiceRow& row = *shownRow;
    if (role == kIdRole)
        return row.id;
    if (role == Qt::DisplayRole || role == Qt::EditRole)
        return shown(row, index.column());
    if (role == Qt::ToolTipRole && index.column() == Copies && row.copies > 0)
        return tr("%n other voice(s) in the collection hold the same sound", nullptr, row.copies);
    return {};
}

QVariant CollectionModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    const ColumnSpec* spec = columnSpec(section);
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || !spec)
        return QAbstractTableModel::headerData(section, orientation, role);
    return tr(spec->header);
}

Qt::ItemFlags CollectionModel::flags(const QModelIndex& index) const
{
    Qt::ItemFlags flags = QAbstractTableModel::flags(index);
    if (!index.isValid())
        return flags;
    flags |= Qt::ItemIsDragEnabled;
    // By kColumns only Name and Tags are editable, and neither is while the collection is
    // read-only.
    if (const ColumnSpec* spec = columnSpec(index.column()); spec && spec->editable && !collection_.readOnly())
        flags |= Qt::ItemIsEditable;
    return flags;
}

bool CollectionModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    const VoiceRow* shownRow = index.isValid() && role == Qt::EditRole ? rowAt(index.row()) : nullptr;
    if (shownRow == nullptr)
        return false;
    // rowAt() points into the mutable page cache. Updating that copy lets the view show the new
    // text without the page being read again. An empty name falls through to the refusal below.
    VoiceRow& row = const_cast<VoiceRow&>(*shownRow);  // the held page's own copy
    const QString text = value.toString().trimmed();
    try {
        if (index.column() == Name && !text.isEmpty()) {
            collection_.rename(row.id, text);
            row.name = text;
        } else if (index.column() == Tags) {
            collection_.setTags(row.id, text);
            row.tags = text;
        } else {
            return false;
        }
    } catch (const CollectionError&) {
        return false;  // the name stays as the database has it
    }
    // A renamed edge no longer tells where its neighbours begin.
    pageEdges_.clear();
    // Page ends are dropped as well, so pages are read by edges or offset until the next search or
    // reload asks for the ends again.
    pageEnds_.clear();
    emit dataChanged(index, index, {Qt::DisplayRole, Qt::EditRole});
    return true;
}

// Only while a typed search's count is on its way are rows added a page at a time.
bool CollectionModel::canFetchMore(const QModelIndex& parent) const
{
    // While a search runs, the rows shown belong to the query before it.
    return !parent.isValid() && !counted_ && collection_.isOpen() && !searchPending_;
}

void CollectionModel::fetchMore(const QModelIndex& parent)
{
    if (!canFetchMore(parent))
        return;
    // Pages follow the rows shown: with 512 rows shown the next page is page 2. A page shorter
    // than kPageRows marks the end, and fetching stops.
    const int next = rows_ / kPageRows;
    const int found = static_cast<int>(page(next).size());
    counted_ = found < kPageRows;
    if (found == 0)
        return;
    beginInsertRows({}, rows_, rows_ + found - 1);
    rows_ += found;
    endInsertRows();
}

const VoiceRow* CollectionModel::rowAt(int row) const
{
    if (row < 0 || row >= rows_)
        return nullptr;
    // Row 700, for example, is page 2 at place 188.
    const QList<VoiceRow>& rows = page(row / kPageRows);
    const int place = row % kPageRows;
    // A page can come back shorter than the count promised if the collection changed since it was
    // counted; such rows give null.
    return place < rows.size() ? &rows.at(place) : nullptr;
}

const QList<VoiceRow>& CollectionModel::page(int number) const
{
    if (const auto held = pages_.find(number); held != pages_.end()) {
        // A held page moves to the front of the recency list; the list holds at most kPagesHeld
        // numbers, so the removal is short.
        recentPages_.remove(number);
        recentPages_.push_front(number);
        return held->second;
    }
    QList<VoiceRow> rows;
    try {
        rows = readPage(number);
    } catch (const CollectionError&) {
        // Shown empty; the window says what went wrong when it next asks.
    }
    // A failed or empty read is still held, as an empty page, but only a non-empty page gives
    // edges for its neighbours.
    if (!rows.isEmpty())
        pageEdges_[number] = {rows.front(), rows.back()};
    // The least-recent pages are dropped until there is room for this one. Their edges in
    // pageEdges_ stay, so they can still anchor reads of neighbouring pages. A reference or row
    // pointer returned earlier is valid only until its page is dropped here.
    while (recentPages_.size() >= kPagesHeld) {
        pages_.erase(recentPages_.back());
        recentPages_.pop_back();
    }
    recentPages_.push_front(number);
    return pages_[number] = std::move(rows);
}

// By key from a neighbour read before; else from the nearer end of the list.
QList<VoiceRow> CollectionModel::readPage(int number) const
{
    if (!collection_.isOpen())
        return {};
    if (number == 0)
        return collection_.rows(shown_, 0, kPageRows);
    // pageEnds_ holds the last row of each page, so the end of the page before is where this one
    // begins.
    if (number - 1 < pageEnds_.size())
        return collection_.rowsAfter(shown_, pageEnds_.at(number - 1), kPageRows);
    if (const auto before = pageEdges_.find(number - 1); before != pageEdges_.end())
        return collection_.rowsAfter(shown_, before->second.second, kPageRows);
    if (const auto after = pageEdges_.find(number + 1); after != pageEdges_.end())
        return collection_.rowsBefore(shown_, after->second.first, kPageRows);
    const int first = number * kPageRows;
    const int size = std::min(kPageRows, rows_ - first);
    // In the later half of a counted list the page is read back from the end. With 1000 rows, page
    // 2 (first 512, size 256) is read from offset 232 from the end, and page 3 (size 232) from
    // offset 0.
    if (counted_ && rows_ - first <= first)
        return collection_.rowsFromEnd(shown_, rows_ - first - size, size);
    return collection_.rows(shown_, first, kPageRows);
}

void CollectionModel::forgetPages()
{
    pages_.clear();
    recentPages_.clear();
    pageEdges_.clear();
    pageEnds_.clear();
    endsAsked_ = 0;  // an answer on its way is for rows no longer shown
}

PageSearch& CollectionModel::pageSearch()
{
    // Made on first use, so the search's thread exists only once a typed search or a page-end
    // request needs it.
    if (!pageSearch_) {
        pageSearch_ = std::make_unique<PageSearch>(collection_.path(), *this,
                                                   [this](const PageSearch::Answer& answer) { searchAnswered(answer); });
        pageSearch_->setEndsAnswer([this](quint64 request, const QList<VoiceRow>& ends) {
            // Ends asked for before the last forgetPages() or a newer request are dropped here.
            if (request != endsAsked_)
                return;
            pageEnds_ = ends;
            emit pageEndsKnown();
        });
    }
    return *pageSearch_;
}

// Only a list longer than the pages held needs them.
void CollectionModel::askPageEnds()
{
    // Only a counted list longer than the pages held needs this: more than 16 × 256 = 4096 rows.
    if (counted_ && collection_.isOpen() && rows_ > static_cast<int>(kPagesHeld) * kPageRows)
        endsAsked_ = pageSearch().requestPageEnds(shown_, kPageRows);
}

void CollectionModel::sort(int column, Qt::SortOrder order)
{
    const ColumnSpec* spec = columnSpec(column);
    if (!spec || !spec->order)
        return;
    const bool descending = order == Qt::DescendingOrder;
    if (*spec->order == query_.order && descending == query_.descending)
        return;  // listed so already: nothing to read again
    query_.order = *spec->order;
    query_.descending = descending;
    reload();
}

QStringList CollectionModel::mimeTypes() const
{
    return {QStringLiteral("text/uri-list"), QString::fromLatin1(kDraggedVoicesMime)};
}

QMimeData* CollectionModel::mimeData(const QModelIndexList& indexes) const
{
    const QList<qint64> ids = idsAt(indexes);
    // No drag folder or no valid rows means nothing is dragged.
    if (dragFolder_.isEmpty() || ids.isEmpty())
        return nullptr;
    const auto nameOf = [this](qint64 id) {
        const int row = rowOf(id);
        const VoiceRow* shownRow = row >= 0 ? rowAt(row) : nullptr;
        return shownRow ? shownRow->name : QString();
    };
    // One voice gives a file named after it; several give a file named for their count.
    const QString name = ids.size() == 1 ? nameOf(ids.front()) : tr("%1 voices").arg(ids.size());
    QSet<QString> taken;
    const QString file = QDir(dragFolder_).filePath(singleFileName(name, taken));
    if (exportMultiVoiceFile(collection_, ids, file, BankNumbers::AsStored))
        return nullptr;
    auto* mime = new QMimeData;
    mime->setUrls({QUrl::fromLocalFile(file)});
    // Inside the editor the voices go by their names and ids, not a file's.
    std::vector<DraggedVoice> voices;
    // Voices come in row order from idsAt(); a name reads empty once its page is no longer held.
    for (const qint64 id : ids)
        voices.push_back({collection_.dump(id), nameOf(id), id});
    putDraggedVoices(*mime, voices);
    return mime;
}

void CollectionModel::setSearch(const QString& text)
{
    // Runs on this thread instead of any typed search: the pause is stopped, the pending flag is
    // cleared, and the request number moves on so that late answers are dropped.
    typingPause_.stop();
    searchPending_ = false;
    ++typedSearch_;  // an answer still to come is for an older search
    if (text == query_.search)
        return;
    query_.search = text;
    reload();
}

void CollectionModel::searchAsYouType(const QString& text)
{
    // Repeating the shown text does nothing, but the same text while a search is pending still
    // restarts the pause.
    if (text == query_.search && !searchPending_)
        return;
    query_.search = text;
    searchPending_ = true;
    typingPause_.start();
}

void CollectionModel::runTypedSearch()
{
    if (!collection_.isOpen())
        return;
    // Only the answer carrying this number is taken by searchAnswered().
    typedSearch_ = pageSearch().request(query_, kPageRows);
    emit searchStarted();
}

void CollectionModel::searchAnswered(const PageSearch::Answer& answer)
{
    if (answer.request != typedSearch_)
        return;
    // A count-only answer is ignored after an error, without a total, once fetchMore() already
    // reached the end, or while a newer keystroke is pending.
    if (answer.countAlone) {
        // The rest of the search's rows, now that they are counted.
        if (!answer.error.isEmpty() || !answer.total || counted_ || searchPending_)
            return;
        // Rows never shrink here. With 512 rows already fetched and a total of 3000, rows 512 to
        // 2999 are inserted.
        const int total = std::max(*answer.total, rows_);
        counted_ = true;
        if (total > rows_) {
            beginInsertRows({}, rows_, total - 1);
            rows_ = total;
            endInsertRows();
        }
        askPageEnds();
        return;
    }
    searchPending_ = false;
    if (!answer.error.isEmpty()) {
        emit searchFailed(answer.error);
        return;
    }
    // The first answer replaces every row: it is held as page 0, and the list counts as counted
    // only when the answer carries its total.
    beginResetModel();
    forgetPages();
    shown_ = query_;
    pages_[0] = answer.rows;
    recentPages_.push_front(0);
    if (!answer.rows.isEmpty())
        pageEdges_[0] = {answer.rows.front(), answer.rows.back()};
    rows_ = static_cast<int>(answer.rows.size());
    counted_ = answer.total.has_value();
    endResetModel();
    askPageEnds();
    emit searchDone();
}

void CollectionModel::setDuplicatesOnly(bool only)
{
    if (only == query_.duplicatesOnly)
        return;
    query_.duplicatesOnly = only;
    reload();
}

void CollectionModel::setShowHidden(bool shown)
{
    const VoiceQuery::Hidden hidden = shown ? VoiceQuery::Hidden::In : VoiceQuery::Hidden::Out;
    if (hidden == query_.hidden)
        return;
    query_.hidden = hidden;
    reload();
}

QList<qint64> CollectionModel::idsAt(const QModelIndexList& indexes) const
{
    // Selecting several columns of one row gives several indexes; sorting and dropping repeats
    // keeps one id per row.
    std::vector<int> rows;
    rows.reserve(static_cast<std::size_t>(indexes.size()));
    for (const QModelIndex& index : indexes) {
        if (index.isValid() && index.row() < rows_)
            rows.push_back(index.row());
    }
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    QList<qint64> ids;
    ids.reserve(static_cast<qsizetype>(rows.size()));
    for (const int row : rows)
        if (const VoiceRow* shownRow = rowAt(row))
            ids.push_back(shownRow->id);
    return ids;
}

qint64 CollectionModel::idAt(int row) const
{
    const VoiceRow* shownRow = rowAt(row);
    // 0 stands for no voice, past the end or on an unread page.
    return shownRow ? shownRow->id : 0;
}

int CollectionModel::rowOf(qint64 id) const
{
    // Only held pages are searched, so a voice on a dropped page gives -1.
    for (const auto& [number, rows] : pages_) {
        const auto found = std::find_if(rows.begin(), rows.end(), [id](const VoiceRow& row) { return row.id == id; });
        if (found != rows.end())
            return number * kPageRows + static_cast<int>(found - rows.begin());
    }
    return -1;
}

void CollectionModel::reload()
{
    // Filters changed during a typed search reach query_ before this call. Restarting the pause
    // sends the search again with the whole query.
    if (searchPending_) {
        // A search is on its way with the query as it is now: it brings the rows.
        typingPause_.start();
        return;
    }
    beginResetModel();
    forgetPages();
    shown_ = query_;
    // The count is read right away, so the list is counted; a failed count leaves zero rows.
    counted_ = true;
    rows_ = 0;
    try {
        if (collection_.isOpen())
            rows_ = collection_.count(shown_);
    } catch (const CollectionError&) {
        // Nothing shown; the window says what went wrong when it next asks.
    }
    endResetModel();
    askPageEnds();
}

}  // namespace velmora
