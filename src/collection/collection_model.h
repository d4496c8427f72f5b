#pragma once

#include <list>
#include <map>
#include <memory>

#include <QAbstractTableModel>
#include <QList>
#include <QTimer>

#include "page_search.h"
#include "voice_collection.h"

namespace velmora {

// The collection as the window's table shows it. Rows come from the database
// a page at a time, as the view scrolls to them, so a collection of any size
// opens at once. Sorting and filtering ask the database again.

class CollectionModel : public QAbstractTableModel {
    Q_OBJECT

public:
    enum Column { Name, Bank, Origin, Added, Copies, Tags, Category, Rating };
    static constexpr int kIdRole = Qt::UserRole + 1;
    static constexpr int kPageRows = 256;
    // A typed search runs as soon as the window's thread is free: keystrokes
    // that arrive together are searched once, and each newer search stops the
    // one before it, so no pause is waited for.
    static constexpr int kTypingPauseMs = 0;

    explicit CollectionModel(VoiceCollection& collection, QObject* parent = nullptr);
    ~CollectionModel() override;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // Renames a voice (the name column) or sets its tags (the tags column).
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;
    // By name, date or origin; the other columns do not sort.
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

    // Dragging rows out gives a .syx file of their voices, written to `folder`.
    void setDragFolder(const QString& folder) { dragFolder_ = folder; }
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;

    // Searches at once, on this thread.
    void setSearch(const QString& text);
    // Searches once typing pauses, on a thread of its own: the first page
    // replaces the rows when it is read, and a newer keystroke stops an older
    // search. searchDone() follows each search that ends in rows.
    void searchAsYouType(const QString& text);
    bool searching() const { return searchPending_; }
    void setDuplicatesOnly(bool only);
    // Hidden voices listed with the others (they are left out unless shown).
    void setShowHidden(bool shown);
    const VoiceQuery& query() const { return query_; }

    qint64 idAt(int row) const;
    // The ids of the rows the indexes fall in, each once, in row order.
    QList<qint64> idsAt(const QModelIndexList& indexes) const;
    // The row that shows a voice, when its page is held.
    int rowOf(qint64 id) const;

    // Counts the rows again after the collection changed; pages are read anew as they are shown.
    void reload();

signals:
    // Every page of the list can now be read by key.
    void pageEndsKnown();
    // A typed search is asked of the search's thread, once typing paused.
    void searchStarted();
    void searchDone();
    void searchFailed(const QString& error);

private:
    void runTypedSearch();
    void searchAnswered(const PageSearch::Answer& answer);
    PageSearch& pageSearch();
    // Asks the search's thread where each page of a long list ends.
    void askPageEnds();
    // The row shown at `row`, its page read when not held; nothing past the end.
    const VoiceRow* rowAt(int row) const;
    const QList<VoiceRow>& page(int number) const;
    QList<VoiceRow> readPage(int number) const;
    void forgetPages();

    VoiceCollection& collection_;
    VoiceQuery query_;   // the newest asked for
    VoiceQuery shown_;   // the one the rows shown belong to
    // The rows are read a page at a time as the view shows them, by key from
    // a page next to them (or from the nearer end of the list), and only the
    // pages shown lately are held: the memory is the same at any row.
    mutable std::map<int, QList<VoiceRow>> pages_;
    mutable std::list<int> recentPages_;  // the newest first
    // The first and last row of each page read: where its neighbours begin.
    mutable std::map<int, std::pair<VoiceRow, VoiceRow>> pageEdges_;
    // Where each page ends, once the search's thread has read them: then
    // any page, however far down, is read by key.
    QList<VoiceRow> pageEnds_;
    quint64 endsAsked_ = 0;
    int rows_ = 0;         // the rows shown: all the query's once counted
    bool counted_ = true;  // false while a typed search's count is on its way
    QString dragFolder_;
    QTimer typingPause_;
    std::unique_ptr<PageSearch> pageSearch_;
    quint64 typedSearch_ = 0;    // the newest search asked of the search's thread
    bool searchPending_ = false; // the rows shown are not yet the query's
};

}  // namespace velmora
