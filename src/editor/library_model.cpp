/*
 * Presents a SysexLibrary as a Qt list model: each row is one entry, the display role gives its
 * line and kTextRole gives its hex text. Every change is wrapped in the matching insert, remove or
 * reset calls, or a dataChanged, and bumps version_. Views therefore stay in step, and callers can
 * compare versions to tell whether the entries changed. Rows whose text decodes to one whole
 * framed voice dump can be dragged out as dragged-voice MIME data.
 */
#include "library_model.h"

#include <QMimeData>

#include "collection/voice_drag.h"
#include "core/dump_framing.h"
#include "library/hex_text.h"

namespace velmora {

LibraryModel::LibraryModel(QObject* parent) : QAbstractListModel(parent)
{
}

int LibraryModel::rowCount(const QModelIndex& parent) const
{
    // A flat list: only the invisible root has rows.
    return parent.isValid() ? 0 : entries_.count();
}

QVariant LibraryModel::data(const QModelIndex& index, int role) const
{
    // Rows past the end give an empty QVariant instead of reaching into entries_.
    if (!index.isValid() || index.row() >= entries_.count())
        return {};
    if (role == Qt::DisplayRole)
        return line(index.row());
    if (role == kTextRole)
        return QString::fromStdString(text(index.row()));
    return {};
}

QString LibraryModel::line(int row) const
{
    return QString::fromStdString(entries_.line(row));
}

namespace {

// The entry's bytes when they are one whole voice dump.
std::optional<QByteArray> voiceDumpOf(const std::string& text)
{
    // The hex is decoded anew on each call, once per dragged row.
    const std::vector<std::uint8_t> bytes = HexTextToBytes(text);
    if (!isFramedVoiceDump(bytes))
        return std::nullopt;
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
}

}  // namespace

Qt::ItemFlags LibraryModel::flags(const QModelIndex& index) const
{
    Qt::ItemFlags flags = QAbstractListModel::flags(index);
    // Every existing entry is drag-enabled, even one that is no voice dump; mimeData filters those
    // out.
    if (index.isValid() && index.row() < entries_.count())
        flags |= Qt::ItemIsDragEnabled;
    return flags;
}

QStringList LibraryModel::mimeTypes() const
{
    return {QString::fromLatin1(kDraggedVoicesMime)};
}

QMimeData* LibraryModel::mimeData(const QModelIndexList& indexes) const
{
    std::vector<DraggedVoice> voices;
    for (const QModelIndex& index : indexes)
        if (index.isValid() && index.row() < entries_.count())
            if (const std::optional<QByteArray> dump = voiceDumpOf(text(index.row())))
                voices.push_back({*dump, line(index.row()).trimmed()});
    // With no voice dump among the rows, null is returned and Qt's item views start no drag.
    if (voices.empty())
        return nullptr;
    // The caller takes ownership of the returned QMimeData.
    auto* mime = new QMimeData;
    putDraggedVoices(*mime, voices);
    return mime;
}

std::optional<int> LibraryModel::append(const QString& line, std::string text)
{
    // A full library inserts no row, emits nothing and leaves version_ unchanged.
    if (entries_.full())
        return std::nullopt;
    // The new row's index is the count before the append: with 3 entries, row 3.
    const int row = entries_.count();
    beginInsertRows({}, row, row);
    entries_.append(line.toStdString(), std::move(text));
    // version_ is bumped before endInsertRows, so slots connected to rowsInserted already see the
    // new version.
    ++version_;
    endInsertRows();
    return row;
}

void LibraryModel::setText(int row, std::string text)
{
    // If this throws for a missing row, neither version_ nor dataChanged has moved.
    entries_.setText(row, std::move(text));
    ++version_;
    const QModelIndex changed = index(row);
    // Only the text role changed; the line shown is left as it was.
    emit dataChanged(changed, changed, {kTextRole});
}

void LibraryModel::removeLast()
{
    if (entries_.count() == 0)
        return;
    const int row = entries_.count() - 1;
    beginRemoveRows({}, row, row);
    entries_.removeLast();
    ++version_;
    endRemoveRows();
}

void LibraryModel::restore(const std::vector<LibraryEntry>& entries)
{
    // A reset, not per-row signals, because any or all entries may differ.
    beginResetModel();
    entries_.restore(entries);
    ++version_;
    endResetModel();
}

void LibraryModel::clear()
{
    beginResetModel();
    entries_.clear();
    ++version_;
    endResetModel();
}

}  // namespace velmora
