#pragma once

#include <QByteArray>
#include <QString>

class QSettings;

namespace velmora {

// What SETUP sets beside the devices: the pause after each live dump, the
// test note the Play button and Ctrl+Space sound, and whether the voices a
// run receives or makes at random are kept in the collection (1) or not (0).
struct SetupOptions {
    int liveGapMs = 0;
    int noteChannel = 1;
    int note = 60;
    int velocity = 100;
    int keepVoices = 1;

    bool operator==(const SetupOptions&) const = default;
};

// The devices chosen in an earlier run, by the names they are listed under.
struct RememberedDevices {
    QString input;
    QString output;

    bool operator==(const RememberedDevices&) const = default;
};

// Everything the editor keeps from one run to the next, as one value.
struct Choices {
    SetupOptions setup;
    RememberedDevices devices;
    bool live = false;
    QByteArray windowGeometry;
    QString lastFolder;  // where the file dialogs open; empty: never chosen
    QString audioApi;
    QString audioDevice;
    bool previewPlaysMidiInput = false;

    bool operator==(const Choices&) const = default;
};

// The kept choices: read once from the settings when made, and written back
// whole whenever one of them changes. Without settings nothing is kept and
// every choice starts at its default. Passed to whoever needs it.
class KeptChoices {
public:
    explicit KeptChoices(QSettings* settings = nullptr);

    const Choices& value() const { return choices_; }
    // Changes the choices and writes them; nothing is written when nothing changed.
    template <typename Change>
    void change(Change&& change)
    {
        Choices changed = choices_;
        change(changed);
        if (changed == choices_)
            return;
        choices_ = std::move(changed);
        write();
    }

private:
    void read();
    void write();

    QSettings* settings_;
    Choices choices_;
};

}  // namespace velmora
