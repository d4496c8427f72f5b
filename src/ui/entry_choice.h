#pragma once

#include <QObject>

class QListView;

namespace velmora {

class Librarian;

// Tells when the user chooses a library entry in the list: selecting
// another entry, or clicking the one selected already. A click on empty
// space leaves nothing selected, and then no command has an entry to act on.
class EntryChoice : public QObject {
    Q_OBJECT

public:
    EntryChoice(QListView& list, Librarian& library, QObject* parent = nullptr);

    // Selects an entry without its being chosen (the panel already holds it, or a state is put back).
    void selectQuietly(int row);

signals:
    void chosen(int row);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void selectionChanged();

    QListView& list_;
    Librarian& library_;
    int lastSelected_ = -1;          // choosing the entry selected already decodes nothing...
    int selectedBeforePress_ = -1;  // ...unless it is clicked
    bool quiet_ = false;
};

}  // namespace velmora
