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

constexpr std::array kColumns{
    ColumnSpec{CollectionModel::Name, "Name", VoiceOrder::Name, true},
    ColumnSpec{CollectionModel::Bank, "Bank", std::nullopt, false},
    ColumnSpec{CollectionModel::Origin, "Origin", VoiceOrder::Origin, false},
    ColumnSpec{CollectionModel::Added, "Added", VoiceOrder::Added, false},
    ColumnSpec{CollectionModel::Copies, "Copies", std::nullopt, false},
    ColumnSpec{CollectionModel::Tags, "Tags", std::nullopt, true},
    // Heard from the sound, or the user's own tag "category:NAME".
    ColumnSpec{CollectionModel::Category, "Category", std::nullopt, false},
};

const ColumnSpec* columnSpec(int column)
{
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
        return row.added.toLocalTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    case CollectionModel::Copies:
        return row.copies > 0 ? QVariant(row.copies) : QVariant(QString());
    case CollectionModel::Tags:
        return row.tags;
    case CollectionModel::Category:
        return row.category;
    }
    return {};
}

}  // namespace

CollectionModel::CollectionModel(VoiceCollection& collection, QObject* parent)
    : QAbstractTableModel(parent), collection_(collection)
{
    static_assert(kColumns.size() == CollectionModel::Category + 1);
    typingPause_.setSingleShot(true);
    typingPause_.setInterval(kTypingPauseMs);
    connect(&typingPause_, &QTimer::timeout, this, &CollectionModel::runTypedSearch);
    reload();
}

CollectionModel::~CollectionModel() = default;

int CollectionModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int CollectionModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(kColumns.size());
}

QVariant CollectionModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rows_.size())
        return {};
    const VoiceRow& row = rows_.at(index.row());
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
    if (const ColumnSpec* spec = columnSpec(index.column()); spec && spec->editable && !collection_.readOnly())
        flags |= Qt::ItemIsEditable;
    return flags;
}

bool CollectionModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (role != Qt::EditRole || !index.isValid() || index.row() >= rows_.size())
        return false;
    VoiceRow& row = rows_[index.row()];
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
    emit dataChanged(index, index, {Qt::DisplayRole, Qt::EditRole});
    return true;
}

bool CollectionModel::canFetchMore(const QModelIndex& parent) const
{
    // While a search runs, the rows shown belong to the query before it.
    return !parent.isValid() && more_ && collection_.isOpen() && !searchPending_;
}

void CollectionModel::fetchMore(const QModelIndex& parent)
{
    if (!canFetchMore(parent))
        return;
    const QList<VoiceRow> page = collection_.rows(query_, static_cast<int>(rows_.size()), kPageRows);
    more_ = page.size() == kPageRows;
    if (page.isEmpty())
        return;
    beginInsertRows({}, static_cast<int>(rows_.size()), static_cast<int>(rows_.size() + page.size() - 1));
    rows_.append(page);
    endInsertRows();
}

void CollectionModel::sort(int column, Qt::SortOrder order)
{
    const ColumnSpec* spec = columnSpec(column);
    if (!spec || !spec->order)
        return;
    query_.order = *spec->order;
    query_.descending = order == Qt::DescendingOrder;
    reload();
}

QStringList CollectionModel::mimeTypes() const
{
    return {QStringLiteral("text/uri-list"), QString::fromLatin1(kDraggedVoicesMime)};
}

QMimeData* CollectionModel::mimeData(const QModelIndexList& indexes) const
{
    const QList<qint64> ids = idsAt(indexes);
    if (dragFolder_.isEmpty() || ids.isEmpty())
        return nullptr;
    const QString name = ids.size() == 1 ? rows_.at(rowOf(ids.front())).name : tr("%1 voices").arg(ids.size());
    QSet<QString> taken;
    const QString file = QDir(dragFolder_).filePath(singleFileName(name, taken));
    if (exportMultiVoiceFile(collection_, ids, file, BankNumbers::AsStored))
        return nullptr;
    auto* mime = new QMimeData;
    mime->setUrls({QUrl::fromLocalFile(file)});
    // Inside the editor the voices go by their names and ids, not a file's.
    std::vector<DraggedVoice> voices;
    for (const qint64 id : ids)
        voices.push_back({collection_.dump(id), rows_.at(rowOf(id)).name, id});
    putDraggedVoices(*mime, voices);
    return mime;
}

void CollectionModel::setSearch(const QString& text)
{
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
    if (!pageSearch_)
        pageSearch_ = std::make_unique<PageSearch>(collection_.path(), *this, [this](const PageSearch::Answer& answer) {
            if (answer.request != typedSearch_)
                return;
            searchPending_ = false;
            if (!answer.error.isEmpty()) {
                emit searchFailed(answer.error);
                return;
            }
            beginResetModel();
            rows_ = answer.rows;
            more_ = answer.more;
            endResetModel();
            emit searchDone();
        });
    typedSearch_ = pageSearch_->request(query_, kPageRows);
    emit searchStarted();
}

void CollectionModel::setDuplicatesOnly(bool only)
{
    if (only == query_.duplicatesOnly)
        return;
    query_.duplicatesOnly = only;
    reload();
}

QList<qint64> CollectionModel::idsAt(const QModelIndexList& indexes) const
{
    std::vector<int> rows;
    rows.reserve(static_cast<std::size_t>(indexes.size()));
    for (const QModelIndex& index : indexes) {
        if (index.isValid() && index.row() < rows_.size())
            rows.push_back(index.row());
    }
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    QList<qint64> ids;
    ids.reserve(static_cast<qsizetype>(rows.size()));
    for (const int row : rows)
        ids.push_back(rows_.at(row).id);
    return ids;
}

int CollectionModel::rowOf(qint64 id) const
{
    const auto found = std::find_if(rows_.begin(), rows_.end(), [id](const VoiceRow& row) { return row.id == id; });
    return found == rows_.end() ? -1 : static_cast<int>(found - rows_.begin());
}

void CollectionModel::reload()
{
    if (searchPending_) {
        // A search is on its way with the query as it is now: it brings the rows.
        typingPause_.start();
        return;
    }
    const int loaded = std::max(static_cast<int>(rows_.size()), kPageRows);
    beginResetModel();
    rows_ = collection_.isOpen() ? collection_.rows(query_, 0, loaded) : QList<VoiceRow>();
    more_ = rows_.size() == loaded;
    endResetModel();
}

}  // namespace velmora
