/*
 * Turns a voice's computed pictures into plot descriptions and paints any such plot in a white
 * widget. envelopePlot, waveformPlot and spectrumPlot copy the VoicePictures data into series in
 * data units, with fixed axis ranges and grid steps. PlotView keeps one Plot and repaints whenever
 * setPlot replaces it. Painting builds a Frame that maps data units into the widget less its
 * margins, then draws in this order: grid and tick labels, border, clipped series, dashed markers,
 * captions. Each layer therefore lies over the ones before it, and a plot whose range is empty or
 * inverted paints only the white background.
 */
#include "picture_views.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include <QPainter>
#include <QPainterPath>

#include "voice_pictures.h"

namespace velmora {
namespace {

// Envelope amplitudes at or below this level, zero included, are drawn at it, and the envelope
// plot's y axis starts here.
constexpr double kEnvelopeFloorDb = -96.0;
// The bottom of the spectrum plot's y axis; drawSeries clips any point that lies lower.
constexpr double kSpectrumFloorDbfs = -100.0;
// roundStep aims for about this many grid steps across an axis that has no step of its own.
constexpr int kTicksWanted = 6;

// The operators' colours, modulator first, as the panel's two columns.
constexpr std::array<QRgb, synth::kOperatorCount> kOperatorColours{0x1f5fbf, 0xc0392b};
// Indexed, like the colours, by each envelope's position in pictures.envelopes, so that list must
// hold at most kOperatorCount entries.
constexpr std::array<const char*, synth::kOperatorCount> kOperatorNames{"Modulator", "Carrier"};
// The colour of the single series in both the waveform plot and the spectrum plot.
constexpr QRgb kNoteColour = 0x2e7d32;

// Room around the plotting area for the tick labels and the title.
constexpr QMargins kMargins{48, 20, 12, 22};

// Returns the smallest of 1, 2 or 5 times a power of ten that is at least span / kTicksWanted. For
// a span of 96 the rough step is 16 and the decade is 10, so it returns 20. For a span of 1 the
// rough step is 0.167, so it returns 0.2. The span must be positive, which paintEvent's range
// check ensures.
double roundStep(double span)
{
    const double rough = span / kTicksWanted;
    const double decade = std::pow(10.0, std::floor(std::log10(rough)));
    for (double factor : {1.0, 2.0, 5.0})
        if (factor * decade >= rough)
            return factor * decade;
    // Reached when the rough step is above five decades: a rough step of 7 gives 10.
    return 10.0 * decade;
}

QString tickText(double value, double step)
{
    // Shows as many decimals as the step needs: 0.5 gives one and 20 gives none. The small nudge
    // keeps a step of 0.1, whose logarithm may land just below -1, at one decimal rather than two.
    const int decimals = std::max(0, static_cast<int>(-std::floor(std::log10(step) + 1e-9)));
    return QString::number(value, 'f', decimals);
}

// Maps data coordinates into pixels of the plotting area; it holds the Plot by reference, so the
// plot must outlive the frame.
class Frame {
public:
    Frame(const Plot& plot, const QRectF& area) : plot_(plot), area_(area) {}

    QPointF toPixels(const QPointF& value) const
    {
        // Linear in both axes, with y flipped because pixel y grows downwards. With left 48, width
        // 360 and x from 0 to 2, the value 0.5 lands at 48 + 0.25 * 360 = 138.
        return {area_.left() + (value.x() - plot_.xMin) / (plot_.xMax - plot_.xMin) * area_.width(),
                area_.bottom() - (value.y() - plot_.yMin) / (plot_.yMax - plot_.yMin) * area_.height()};
    }

    QPolygonF toPixels(const QPolygonF& values) const
    {
        QPolygonF pixels;
        pixels.reserve(values.size());
        for (const QPointF& value : values)
            pixels << toPixels(value);
        return pixels;
    }

    const QRectF& area() const { return area_; }

private:
    const Plot& plot_;
    QRectF area_;
};

// The grid lines and tick labels of one axis: x along the bottom, y up the left.
void drawAxis(QPainter& painter, const Plot& plot, const Frame& frame, Qt::Orientation axis)
{
    const bool isX = axis == Qt::Horizontal;
    const double from = isX ? plot.xMin : plot.yMin;
    const double to = isX ? plot.xMax : plot.yMax;
    const double wanted = isX ? plot.xStep : plot.yStep;
    // A step set in the plot wins; zero or less picks a round one for the span.
    const double step = wanted > 0 ? wanted : roundStep(to - from);
    const QRectF& area = frame.area();
    const QFontMetrics metrics(painter.font());
    // Where the last number drawn ends along the axis: one that would run
    // into it is left out (its line stays), so that numbers never crowd.
    std::optional<double> lastEnd;
    // Starts at the first multiple of the step at or above the minimum. The tolerance keeps the
    // tick at the maximum despite accumulated rounding: from -96 to 0 in steps of 12 gives nine
    // ticks.
    for (double value = std::ceil(from / step) * step; value <= to + step * 1e-6; value += step) {
        // The other coordinate is pinned to its axis minimum, since only one pixel coordinate is
        // used.
        const QPointF at = frame.toPixels(isX ? QPointF(value, plot.yMin) : QPointF(plot.xMin, value));
        const QString text = tickText(value, step);
        const double width = metrics.horizontalAdvance(text);
        painter.setPen(QColor(0xdddddd));
        if (isX)
            painter.drawLine(QPointF(at.x(), area.top()), QPointF(at.x(), area.bottom()));
        else
            painter.drawLine(QPointF(area.left(), at.y()), QPointF(area.right(), at.y()));
        // Along x the numbers run rightwards; along y they rise, so upwards counts as onwards.
        const double start = isX ? at.x() - width / 2.0 : -(at.y() + metrics.ascent() / 2.0);
        const double extent = isX ? width : metrics.ascent();
        // A label that starts within one space's width of the previous label's end is skipped.
        if (lastEnd && start < *lastEnd + metrics.horizontalAdvance(QLatin1Char(' ')))
            continue;
        lastEnd = start + extent;
        painter.setPen(Qt::black);
        // X labels are centred under their line, below the area; y labels end 4 px left of the
        // area and are centred on their line.
        painter.drawText(isX ? QPointF(at.x() - width / 2.0, area.bottom() + metrics.ascent() + 3)
                             : QPointF(area.left() - width - 4, at.y() + metrics.ascent() / 2.0 - 1),
                         text);
    }
}

void drawSeries(QPainter& painter, const Plot& plot, const Frame& frame)
{
    // The save and restore keep the clip and antialiasing from reaching the markers and captions
    // drawn afterwards.
    painter.save();
    painter.setClipRect(frame.area());
    painter.setRenderHint(QPainter::Antialiasing);
    for (const PlotSeries& series : plot.series) {
        const QPolygonF line = frame.toPixels(series.points);
        // A filled series is closed down to the area's bottom under its last and first points,
        // shaded at alpha 60 of 255, and then outlined like any other series.
        if (series.filled && !line.isEmpty()) {
            QPolygonF shape = line;
            shape << QPointF(line.back().x(), frame.area().bottom()) << QPointF(line.front().x(), frame.area().bottom());
            QColor shade = series.colour;
            shade.setAlpha(60);
            painter.setPen(Qt::NoPen);
            painter.setBrush(shade);
            painter.drawPolygon(shape);
        }
        painter.setPen(QPen(series.colour, 1.5));
        painter.setBrush(Qt::NoBrush);
        painter.drawPolyline(line);
    }
    painter.restore();
}

void drawMarkers(QPainter& painter, const Plot& plot, const Frame& frame)
{
    for (const PlotMarker& marker : plot.markers) {
        // Only the pixel x matters; a dashed line spans the area's full height, with the label
        // just right of it at the top.
        const double px = frame.toPixels({marker.x, plot.yMin}).x();
        painter.setPen(QPen(Qt::darkGray, 1, Qt::DashLine));
        painter.drawLine(QPointF(px, frame.area().top()), QPointF(px, frame.area().bottom()));
        painter.setPen(Qt::darkGray);
        painter.drawText(QPointF(px + 3, frame.area().top() + painter.fontMetrics().ascent() + 2), marker.text);
    }
}

// The title and units above the plot, the series' names at its right.
void drawCaptions(QPainter& painter, const Plot& plot, const Frame& frame)
{
    const QFontMetrics metrics(painter.font());
    // Captions sit 6 px above the area, inside the top margin.
    const double baseline = frame.area().top() - 6;
    painter.setPen(Qt::black);
    QFont bold = painter.font();
    bold.setBold(true);
    painter.save();
    painter.setFont(bold);
    painter.drawText(QPointF(frame.area().left(), baseline), plot.title);
    // The units start 8 px after the title, measured in the bold font that drew it.
    const double unitsLeft = frame.area().left() + QFontMetrics(bold).horizontalAdvance(plot.title) + 8;
    painter.restore();
    painter.setPen(Qt::darkGray);
    painter.drawText(QPointF(unitsLeft, baseline), plot.yUnit + QStringLiteral(" over ") + plot.xUnit);
    double right = frame.area().right();
    // Names are placed right to left from the area's right edge, walking the series backwards so
    // they read in series order. Unnamed series get no gap.
    for (auto series = plot.series.rbegin(); series != plot.series.rend(); ++series) {
        if (series->name.isEmpty())
            continue;
        right -= metrics.horizontalAdvance(series->name);
        painter.setPen(series->colour);
        painter.drawText(QPointF(right, baseline), series->name);
        right -= 12;
    }
}

// Converts amplitude to dB as 20 * log10(a), floored at kEnvelopeFloorDb: 0.5 gives -6.02, and
// 1e-6 gives -120, drawn at -96. Zero or negative amplitudes skip the logarithm and go straight to
// the floor.
QPolygonF envelopeLine(const EnvelopeTrace& trace)
{
    QPolygonF line;
    line.reserve(static_cast<qsizetype>(trace.points.size()));
    for (const synth::EnvelopePoint& point : trace.points)
        line << QPointF(point.seconds,
                        point.amplitude > 0 ? std::max(20.0 * std::log10(point.amplitude), kEnvelopeFloorDb)
                                            : kEnvelopeFloorDb);
    return line;
}

}  // namespace

Plot envelopePlot(const VoicePictures& pictures)
{
    // The x range is at least 1 ms, so a zero span still passes paintEvent's range check; the grid
    // falls every 12 dB from -96 to 0.
    Plot plot{.title = QStringLiteral("Envelopes, %1").arg(QString::fromStdString(noteName(pictures.note))),
              .xUnit = QStringLiteral("seconds"),
              .yUnit = QStringLiteral("dB"),
              .xMin = 0,
              .xMax = std::max(pictures.spanSeconds, 1e-3),
              .yMin = kEnvelopeFloorDb,
              .yMax = 0,
              .yStep = 12};
    for (std::size_t op = 0; op < pictures.envelopes.size(); ++op)
        plot.series.push_back({QString::fromLatin1(kOperatorNames[op]), QColor(kOperatorColours[op]),
                               envelopeLine(pictures.envelopes[op])});
    plot.markers.push_back({pictures.holdSeconds, QStringLiteral("note off")});
    return plot;
}

Plot waveformPlot(const VoicePictures& pictures)
{
    // At 48000 samples a second each sample is about 0.0208 ms. A zero rate puts every point at x
    // 0, and the range falls back to 1 ms.
    const double msPerSample = pictures.sampleRate > 0 ? 1000.0 / pictures.sampleRate : 0.0;
    QPolygonF line;
    line.reserve(static_cast<qsizetype>(pictures.waveform.size()));
    for (std::size_t i = 0; i < pictures.waveform.size(); ++i)
        line << QPointF(static_cast<double>(i) * msPerSample, pictures.waveform[i]);
    // The empty series name leaves drawCaptions with nothing to draw at the right.
    return {.title = QStringLiteral("Waveform"),
            .xUnit = QStringLiteral("ms"),
            .yUnit = QStringLiteral("amplitude"),
            .xMin = 0,
            .xMax = std::max(static_cast<double>(pictures.waveform.size()) * msPerSample, 1e-3),
            .yMin = -1,
            .yMax = 1,
            .yStep = 0.5,
            .series = {{{}, QColor(kNoteColour), line}}};
}

Plot spectrumPlot(const VoicePictures& pictures)
{
    QPolygonF line;
    line.reserve(static_cast<qsizetype>(pictures.spectrum.size()));
    for (const SpectrumPoint& point : pictures.spectrum)
        line << QPointF(point.harmonic, point.dbfs);
    // The x range ends at the last point's harmonic rounded up, so 11.5 gives 12; with no points
    // it ends at 1.
    return {.title = QStringLiteral("Spectrum"),
            .xUnit = QStringLiteral("harmonic"),
            .yUnit = QStringLiteral("dBFS"),
            .xMin = 0,
            .xMax = line.isEmpty() ? 1.0 : std::ceil(line.back().x()),
            .yMin = kSpectrumFloorDbfs,
            .yMax = 0,
            .xStep = 1,
            .yStep = 20,
            .series = {{{}, QColor(kNoteColour), line, true}}};
}

PlotView::PlotView(QWidget* parent) : QWidget(parent)
{
    // paintEvent fills every pixel itself, so Qt need not erase the widget first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void PlotView::setPlot(Plot plot)
{
    plot_ = std::move(plot);
    update();
}

QSize PlotView::sizeHint() const
{
    return {420, 200};
}

QSize PlotView::minimumSizeHint() const
{
    return {220, 120};
}

void PlotView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    // Guards the divisions in Frame::toPixels and the logarithm in roundStep.
    if (plot_.xMax <= plot_.xMin || plot_.yMax <= plot_.yMin)
        return;
    // The margins leave 48 px on the left for y labels, 20 px above for captions and 22 px below
    // for x labels.
    const Frame frame(plot_, QRectF(rect().marginsRemoved(kMargins)));
    drawAxis(painter, plot_, frame, Qt::Horizontal);
    drawAxis(painter, plot_, frame, Qt::Vertical);
    painter.setPen(Qt::gray);
    painter.drawRect(frame.area());
    drawSeries(painter, plot_, frame);
    drawMarkers(painter, plot_, frame);
    drawCaptions(painter, plot_, frame);
}

}  // namespace velmora
