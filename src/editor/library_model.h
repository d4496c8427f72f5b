#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <QAbstractListModel>

#include "library/sysex_library.h"

namespace velmora {

// The message library as the one model every view reads: the list shows each
// entry's line, commands read and write its hex text. Nothing else keeps a copy.
class LibraryModel : public QAbstractListModel {
    Q_OBJECT

public:
    static constexpr int kCapacity = SysexLibrary::kCapacity;
    // The role under which an entry's hex text is read.
    static constexpr int kTextRole = Qt::UserRole + 1;

    explicit LibraryModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    int count() const { return entries_.count(); }
    bool full() const { return entries_.full(); }
    const std::string& text(int row) const { return entries_.text(row); }
    QString line(int row) const;

    // An entry that holds a voice dump can be dragged (to a slot of the five, say).
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;

    // Adds an entry at the end; nothing when the library is full.
    std::optional<int> append(const QString& line, std::string text);
    // Throws std::out_of_range for a row with no entry.
    void setText(int row, std::string text);
    void removeLast();
    void clear();

    std::vector<LibraryEntry> entries() const { return entries_.entries(); }
    // Counts every change of the entries: the same version, the same entries.
    std::uint64_t version() const { return version_; }
    void restore(const std::vector<LibraryEntry>& entries);

private:
    SysexLibrary entries_;
    std::uint64_t version_ = 0;
};

}  // namespace velmora
