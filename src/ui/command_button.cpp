/*
 * Draws a push button's caption itself so that it can wrap, with the access-key letter underlined.
 * setAccessKey stores the key and binds Alt plus that key as the shortcut, and paintEvent draws
 * the button frame without text and then the caption from drawnCaption.
 */
#include "command_button.h"

#include <QKeySequence>
#include <QStyleOptionButton>
#include <QStylePainter>

namespace velmora {

CommandButton::CommandButton(const QString& caption, QWidget* parent) : QPushButton(caption, parent)
{
}

void CommandButton::setAccessKey(QChar key)
{
    accessKey_ = key;
    // Letter keys are matched by their upper-case code, so 'r' and 'R' both give Qt::Key_R.
    setShortcut(QKeySequence(QKeyCombination(Qt::AltModifier, Qt::Key(key.toUpper().unicode()))));
    update();
}

QString CommandButton::drawnCaption() const
{
    QString drawn = text();
    // Doubled ampersands print literally, so only the one inserted below underlines.
    drawn.replace(QLatin1Char('&'), QStringLiteral("&&"));
    if (accessKey_.isNull())
        return drawn;
    // The first match is taken, ignoring case: 's' in "Randomize and Send" finds "S" at 14.
    const qsizetype at = drawn.indexOf(accessKey_, 0, Qt::CaseInsensitive);
    if (at >= 0)
        drawn.insert(at, QLatin1Char('&'));
    return drawn;
}

void CommandButton::paintEvent(QPaintEvent*)
{
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    // The style draws only the frame, since its own text would not wrap.
    option.text.clear();
    painter.drawControl(QStyle::CE_PushButton, option);
    painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText));
    painter.drawText(rect().adjusted(2, 1, -2, -1), Qt::AlignCenter | Qt::TextWordWrap | Qt::TextShowMnemonic,
                     drawnCaption());
}

}  // namespace velmora
