#pragma once

#include <vector>

#include <QColor>
#include <QPolygonF>
#include <QString>
#include <QWidget>

namespace velmora {

struct VoicePictures;

// A line graph: each series in data units, drawn over a grid with labelled ticks.
struct PlotSeries {
    QString name;
    QColor colour;
    QPolygonF points;
    bool filled = false;  // shaded down to the bottom of the plot
};

struct PlotMarker {
    double x;
    QString text;
};

struct Plot {
    QString title;
    QString xUnit;
    QString yUnit;
    double xMin = 0, xMax = 1, yMin = 0, yMax = 1;
    double xStep = 0;  // grid steps; 0 picks a round one
    double yStep = 0;
    std::vector<PlotSeries> series = {};
    std::vector<PlotMarker> markers = {};
};

// Each operator's envelope in dB over seconds, with the note off marked.
Plot envelopePlot(const VoicePictures& pictures);
// A few periods of the rendered note, over milliseconds.
Plot waveformPlot(const VoicePictures& pictures);
// The rendered note's spectrum in dBFS over harmonic number.
Plot spectrumPlot(const VoicePictures& pictures);

class PlotView : public QWidget {
    Q_OBJECT

public:
    explicit PlotView(QWidget* parent = nullptr);

    void setPlot(Plot plot);
    const Plot& plot() const { return plot_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Plot plot_;
};

}  // namespace velmora
