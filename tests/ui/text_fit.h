#pragma once

// Finds the texts a window shows cut: a caption wider or taller than the room
// its control gives it, with the wrapping the control itself does.
#include <QAbstractButton>
#include <QCheckBox>
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QStringList>
#include <QWidget>

#include <string>

#include "ui/command_button.h"
#include "ui/status_line.h"

namespace velmora::text_fit {

inline bool textFits(const QFontMetrics& metrics, const QRect& room, const QString& text, bool wraps)
{
    if (room.isEmpty())
        return false;
    const QRect needed = metrics.boundingRect(room, Qt::AlignLeft | Qt::AlignTop | (wraps ? Qt::TextWordWrap : 0), text);
    return needed.width() <= room.width() && needed.height() <= room.height();
}

// "name: text" of every visible caption of `window` that does not fit.
inline QStringList cutTexts(const QWidget& window)
{
    QStringList cut;
    const auto note = [&cut](const QWidget* widget, const QString& text) {
        cut << QStringLiteral("%1: \"%2\" in %3x%4")
                   .arg(widget->objectName(), text)
                   .arg(widget->width())
                   .arg(widget->height());
    };
    for (const QWidget* widget : window.findChildren<QWidget*>()) {
        if (!widget->isVisibleTo(&window) || widget->isWindow())
            continue;
        if (const auto* status = qobject_cast<const StatusLine*>(widget)) {
            if (!status->showsWholeText())
                note(status, status->text());
        } else if (const auto* label = qobject_cast<const QLabel*>(widget)) {
            if (!label->text().isEmpty() && label->textFormat() != Qt::RichText &&
                !textFits(label->fontMetrics(), label->contentsRect(), label->text(), label->wordWrap()))
                note(label, label->text());
        } else if (const auto* button = qobject_cast<const CommandButton*>(widget)) {
            if (!textFits(button->fontMetrics(), button->rect().adjusted(2, 1, -2, -1), button->text(), true))
                note(button, button->text());
        } else if (const auto* box = qobject_cast<const QCheckBox*>(widget)) {
            if (!box->text().isEmpty() && box->sizeHint().width() > box->width())
                note(box, box->text());
        } else if (const auto* push = qobject_cast<const QPushButton*>(widget)) {
            if (!push->text().isEmpty() && push->fontMetrics().horizontalAdvance(push->text()) + 4 > push->width())
                note(push, push->text());
        }
    }
    return cut;
}

// The same, one per line, for a readable failure.
inline std::string cutTextsOf(const QWidget& window)
{
    return cutTexts(window).join(QLatin1Char('\n')).toStdString();
}

}  // namespace velmora::text_fit
