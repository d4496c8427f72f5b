#include "library_model.h"

namespace velmora {

LibraryModel::LibraryModel(QObject* parent) : QAbstractListModel(parent)
{
}

int LibraryModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : entries_.count();
}

QVariant LibraryModel::data(const QModelIndex& index, int role) const
{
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

std::optional<int> LibraryModel::append(const QString& line, std::string text)
{
    if (entries_.full())
        return std::nullopt;
    const int row = entries_.count();
    beginInsertRows({}, row, row);
    entries_.append(line.toStdString(), std::move(text));
    endInsertRows();
    return row;
}

void LibraryModel::setText(int row, std::string text)
{
    entries_.setText(row, std::move(text));
    const QModelIndex changed = index(row);
    emit dataChanged(changed, changed, {kTextRole});
}

void LibraryModel::removeLast()
{
    if (entries_.count() == 0)
        return;
    const int row = entries_.count() - 1;
    beginRemoveRows({}, row, row);
    entries_.removeLast();
    endRemoveRows();
}

void LibraryModel::restore(const std::vector<LibraryEntry>& entries)
{
    beginResetModel();
    entries_.restore(entries);
    endResetModel();
}

void LibraryModel::clear()
{
    beginResetModel();
    entries_.clear();
    endResetModel();
}

}  // namespace velmora
