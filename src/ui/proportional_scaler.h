#pragma once

#include <vector>

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QSize>

class QWidget;

namespace velmora {

// Keeps a window laid out in fixed places whole at any size: every child
// placed when the scaler is made moves, grows and shrinks, font included, by
// the smaller of the width and height ratios to the window's design size, and
// the layout stays centred across the width. At the design size every child
// stands exactly where it was placed.
class ProportionalScaler : public QObject {
public:
    ProportionalScaler(QWidget& window, QSize designSize);

    // The factor the children are drawn at now.
    double factor() const { return factor_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Placed {
        QPointer<QWidget> widget;
        QRect geometry;
        double pointSize;  // 0 for a font sized in pixels, left as it is
    };

    void scaleTo(QSize size);

    QWidget& window_;
    QSize designSize_;
    std::vector<Placed> placed_;
    double factor_ = 1.0;
};

}  // namespace velmora
