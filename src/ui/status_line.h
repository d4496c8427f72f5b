#pragma once

#include <QLabel>

namespace velmora {

// The one-line status of the main window: green text on black. The line is
// short, so a text too wide for it is drawn in a smaller face, down to a
// smallest size still easy to read; only a text too wide even then (the dots
// of a long reception) loses its middle. The whole text is its tooltip.
class StatusLine : public QLabel {
    Q_OBJECT

public:
    StatusLine(const QString& text, QWidget* parent);

    void setText(const QString& text);
    // The size the current text is drawn at, and whether all of it shows.
    double drawnPointSize() const { return drawnFont_.pointSizeF(); }
    bool showsWholeText() const;

    static constexpr double kSmallestPointSize = 6.5;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void fitText();
    int room() const;

    QFont drawnFont_;
};

}  // namespace velmora
