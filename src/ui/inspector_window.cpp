/*
 * Builds a tool window holding one caption-font label per Inspector field, each placed on a
 * two-column grid, and on refresh writes each field's text taken from the voice buffer. labels_ is
 * filled in the order inspectorFields() returns, so showFields pairs labels and fields by position
 * alone.
 */
#include "inspector_window.h"

#include <QLabel>

#include "core/inspector.h"
#include "twips.h"
#include "window_place.h"

namespace velmora {
namespace {

constexpr TwipsRect kClientArea{60, 345, 1815, 7080};  // left and top from the screen's corner
constexpr int kFirstRowTop = 90, kRowPitch = 360, kLabelWidth = 735, kLabelHeight = 255;
constexpr std::array<int, 2> kColumnLeft{90, 990};

}  // namespace

InspectorWindow::InspectorWindow(QWidget* owner) : QWidget(owner, Qt::Tool | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("InspForm"));
    setWindowTitle(QStringLiteral("INSPECTOR"));
    paintWhite(this);
    setGeometry(pixelRect(kClientArea));

    for (const InspectorField& field : inspectorFields()) {
        auto* label = new QLabel(this);
        label->setObjectName(captionText(field.label));
        label->setFont(captionFont(false));
        labels_.push_back(label);
        // Rows count from 1: a field in column 1, row 3 sits at left 990 and top 90 + 360 * 2 =
        // 810, in the same units as kClientArea, before pixelRect converts them.
        label->setGeometry(pixelRect({kColumnLeft[field.column], kFirstRowTop + kRowPitch * (field.row - 1),
                                      kLabelWidth, kLabelHeight}));
    }
}

void InspectorWindow::refresh(const VoiceBuffer& voice)
{
    showFields(voice);
    // The labels are written before visibility is set, so turning the window on never shows the
    // previous refresh's values.
    setVisible(isOn());
}

void InspectorWindow::showFields(const VoiceBuffer& voice)
{
    const auto& fields = inspectorFields();
    for (std::size_t i = 0; i < fields.size(); ++i)
        labels_[i]->setText(QString::fromStdString(inspectorText(fields[i], voice)));
    repaint();
}

}  // namespace velmora
