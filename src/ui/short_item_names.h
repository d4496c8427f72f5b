#pragma once

#include <QLabel>

class QComboBox;

namespace velmora {

// A list box too narrow for its longest items: while it is closed and not
// being typed in, it shows each item by a shorter name that still tells it
// from the others ("Sq-sine-half" would show as "Sq-sine", another wave).
// The list, the tooltip and the value keep the whole name.
class ShortItemNames : public QLabel {
    Q_OBJECT

public:
    // `caption` starts the tooltip, which ends with the item's whole name.
    ShortItemNames(QComboBox& combo, const QString& caption);

    // The name the closed box shows for an item.
    static QString shortName(const QString& item);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void follow();

    QComboBox& combo_;
    QString caption_;
};

}  // namespace velmora
