/*
 * Turns selection changes and clicks in a library list into one chosen signal per choice. A move
 * to another row emits chosen unless selectQuietly made it. A click emits it only for a row
 * already selected when the mouse went down, as the viewport filter records.
 */
#include "entry_choice.h"

#include <QEvent>
#include <QListView>
#include <QScopedValueRollback>

#include "editor/librarian.h"

namespace velmora {

EntryChoice::EntryChoice(QListView& list, Librarian& library, QObject* parent)
    : QObject(parent), list_(list), library_(library)
{
    connect(&library_.selection(), &QItemSelectionModel::selectionChanged, this, &EntryChoice::selectionChanged);
    connect(&list_, &QListView::clicked, this, [this](const QModelIndex& index) {
        if (index.row() == selectedBeforePress_ && index.row() == library_.selected())
            emit chosen(index.row());
    });
    list_.viewport()->installEventFilter(this);
}

void EntryChoice::selectQuietly(int row)
{
    const QScopedValueRollback<bool> quiet(quiet_, true);
    library_.select(row);
}

void EntryChoice::selectionChanged()
{
    const int row = library_.selected();
    // lastSelected_ moves even when quiet, so a later selection of the same row emits nothing.
    const bool another = row != lastSelected_;
    lastSelected_ = row;
    if (row >= 0 && another && !quiet_)
        emit chosen(row);
}

bool EntryChoice::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonPress && watched == list_.viewport())
        selectedBeforePress_ = library_.selected();
    return QObject::eventFilter(watched, event);
}

}  // namespace velmora
