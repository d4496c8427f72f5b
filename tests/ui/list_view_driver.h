#pragma once

#include <QListView>
#include <QString>
#include <QTest>

#include "ui/main_window.h"

namespace velmora {

// The library list as the user sees and clicks it.
class ListViewDriver {
public:
    explicit ListViewDriver(const MainWindow& form) : form_(form) {}

    QListView* view() const { return form_.findChild<QListView*>(QStringLiteral("ListSysex")); }
    int count() const { return view()->model()->rowCount(); }
    // The line the list shows for an entry.
    QString line(int row) const { return view()->model()->index(row, 0).data().toString(); }
    // A mouse click on an entry's line.
    void click(int row) const
    {
        const QRect place = view()->visualRect(view()->model()->index(row, 0));
        QTest::mouseClick(view()->viewport(), Qt::LeftButton, {}, place.center());
    }
    // A mouse click below the last entry, on no entry at all.
    void clickEmptySpace() const
    {
        QTest::mouseClick(view()->viewport(), Qt::LeftButton, {}, QPoint(10, view()->viewport()->height() - 5));
    }

private:
    const MainWindow& form_;
};

}  // namespace velmora
