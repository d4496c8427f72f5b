/*
 * Keeps the editor's choices between runs in a QSettings file, using one table that pairs each
 * settings key with a pointer to the member it fills. read and write walk that table, and
 * std::visit hands each row to Reader or Writer by the member pointer's type. Rows for the int and
 * device members reach into the nested setup and devices values. The constructor reads once, and
 * write runs after each change that alters something.
 */
#include "kept_choices.h"

#include <array>
#include <variant>

#include <QSettings>

namespace velmora {
namespace {

// Each kept choice under its key in the settings file: one row each, walked
// both to read and to write.
using Field = std::variant<int SetupOptions::*, QString RememberedDevices::*, bool Choices::*, QByteArray Choices::*,
                           QString Choices::*>;

struct KeptField {
    const char* key;
    Field field;
};

// Adding a kept choice takes one row here, for a member whose pointer type the Field variant
// lists; read and write need no other change.
const std::array kKeptFields{
    KeptField{"live/gapMs", &SetupOptions::liveGapMs},
    KeptField{"testNote/channel", &SetupOptions::noteChannel},
    KeptField{"testNote/note", &SetupOptions::note},
    KeptField{"testNote/velocity", &SetupOptions::velocity},
    KeptField{"collection/keepVoices", &SetupOptions::keepVoices},
    KeptField{"midi/input", &RememberedDevices::input},
    KeptField{"midi/output", &RememberedDevices::output},
    KeptField{"live/on", &Choices::live},
    KeptField{"window/geometry", &Choices::windowGeometry},
    KeptField{"files/lastFolder", &Choices::lastFolder},
    KeptField{"preview/audioApi", &Choices::audioApi},
    KeptField{"preview/audioDevice", &Choices::audioDevice},
    KeptField{"preview/playMidiInput", &Choices::previewPlaysMidiInput},
};

struct Reader {
    QSettings& settings;
    Choices& choices;
    QString key;

    void operator()(int SetupOptions::*field) const
    {
        // A missing key keeps the member's current value, the SetupOptions default: a fresh file
        // gives note 60 and velocity 100.
        choices.setup.*field = settings.value(key, choices.setup.*field).toInt();
    }
    void operator()(QString RememberedDevices::*field) const
    {
        choices.devices.*field = settings.value(key).toString();
    }
    // A missing key reads as false, the same default Choices gives these members.
    void operator()(bool Choices::*field) const { choices.*field = settings.value(key, false).toBool(); }
    void operator()(QByteArray Choices::*field) const { choices.*field = settings.value(key).toByteArray(); }
    void operator()(QString Choices::*field) const { choices.*field = settings.value(key).toString(); }
};

struct Writer {
    QSettings& settings;
    const Choices& choices;
    QString key;

    void operator()(int SetupOptions::*field) const { settings.setValue(key, choices.setup.*field); }
    void operator()(QString RememberedDevices::*field) const { settings.setValue(key, choices.devices.*field); }
    // Serves the bool, QByteArray and QString members of Choices, and writes every bool each time.
    // Text or bytes are written only when set, or when the key already exists, so clearing a
    // stored folder overwrites it with empty.
    template <typename Value>
    void operator()(Value Choices::*field) const
    {
        // A choice never made stays out of the file, as a folder never chosen.
        if constexpr (std::is_same_v<Value, bool>)
            settings.setValue(key, choices.*field);
        else if (!(choices.*field).isEmpty() || settings.contains(key))
            settings.setValue(key, choices.*field);
    }
};

}  // namespace

KeptChoices::KeptChoices(QSettings* settings) : settings_(settings)
{
    // Reading here means value() already holds the stored choices once the constructor returns.
    read();
}

void KeptChoices::read()
{
    // With no settings, choices_ keeps every default and write stores nothing.
    if (!settings_)
        return;
    for (const KeptField& kept : kKeptFields)
        std::visit(Reader{*settings_, choices_, QString::fromLatin1(kept.key)}, kept.field);
}

void KeptChoices::write()
{
    if (!settings_)
        return;
    for (const KeptField& kept : kKeptFields)
        std::visit(Writer{*settings_, choices_, QString::fromLatin1(kept.key)}, kept.field);
}

}  // namespace velmora
