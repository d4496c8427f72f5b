/*
 * Covers a combo box's line edit with a label that shows a shorter name for the current item, and
 * keeps the box's tooltip as its caption plus the whole name. The constructor hooks the box's text
 * changes, and the focus and resize events of both the box and its line edit. Each of these runs
 * follow(), which works out the label's text, size, tooltip and visibility again from the box
 * alone.
 */
#include "short_item_names.h"

#include <array>
#include <utility>

#include <QComboBox>
#include <QEvent>
#include <QLineEdit>

namespace velmora {
namespace {

// The waves whose whole names do not fit the wave boxes, by the names they show there.
constexpr std::array<std::pair<const char*, const char*>, 2> kShortNames{{
    {"Sine-half", "Sine-\u00BD"},
    {"Sq-sine-half", "Sq-\u00BD"},
}};

}  // namespace

QString ShortItemNames::shortName(const QString& item)
{
    for (const auto& [whole, shortened] : kShortNames)
        if (item == QLatin1String(whole))
            return QString::fromUtf8(shortened);
    return item;
}

ShortItemNames::ShortItemNames(QComboBox& combo, const QString& caption)
    : QLabel(combo.lineEdit()), combo_(combo), caption_(caption)
{
    setObjectName(combo.objectName() + QStringLiteral("Shown"));
    setAttribute(Qt::WA_TransparentForMouseEvents);  // clicks and typing reach the box itself
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Base);
    setFont(combo.font());
    setIndent(combo.lineEdit()->style()->pixelMetric(QStyle::PM_DefaultFrameWidth) + 1);
    combo.lineEdit()->installEventFilter(this);
    combo.installEventFilter(this);
    connect(&combo, &QComboBox::currentTextChanged, this, &ShortItemNames::follow);
    follow();
}

void ShortItemNames::follow()
{
    const QString whole = combo_.currentText();
    const QString shown = shortName(whole);
    // A typed text that matches no item gets the bare caption as its tooltip.
    const bool anItem = combo_.findText(whole, Qt::MatchExactly | Qt::MatchCaseSensitive) >= 0;
    combo_.setToolTip(anItem ? QStringLiteral("%1: %2").arg(caption_, whole) : caption_);
    setText(shown);
    setGeometry(combo_.lineEdit()->rect());
    const bool typedIn = combo_.hasFocus() || combo_.lineEdit()->hasFocus();
    // The label hides when there is nothing to shorten, or while either widget has focus, so the
    // line edit's own whole text shows and can be edited.
    setVisible(shown != whole && !typedIn);
}

bool ShortItemNames::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type == QEvent::FocusIn || type == QEvent::FocusOut || type == QEvent::Resize)
        follow();
    return QLabel::eventFilter(watched, event);
}

}  // namespace velmora
