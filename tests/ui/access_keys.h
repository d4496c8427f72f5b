#pragma once

#include <map>

#include <QAbstractButton>
#include <QKeySequence>
#include <QLabel>
#include <QRegularExpression>
#include <QStringList>
#include <QWidget>

namespace velmora::test {

// The access key (Alt and a letter) of each button and labelled field a
// window shows, as a keyboard user finds them: key to the captions that carry
// it. Captions matching `exempt` (a row of numbered twins) are left out;
// the others without a key are listed under "".
inline std::map<QString, QStringList> accessKeys(QWidget& window, const QRegularExpression& exempt)
{
    std::map<QString, QStringList> keys;
    const auto note = [&](const QString& text) {
        if (!exempt.match(text).hasMatch())
            keys[QKeySequence::mnemonic(text).toString()] << text;
    };
    for (QAbstractButton* button : window.findChildren<QAbstractButton*>())
        if (!button->text().isEmpty())
            note(button->text());
    for (QLabel* label : window.findChildren<QLabel*>())
        if (label->buddy() != nullptr)
            note(label->text());
    return keys;
}

}  // namespace velmora::test
