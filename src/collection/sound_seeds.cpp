/*
 * Seeds a search for a sound with the collection's `count` nearest voices to it, in the order the
 * collection gives them, each read back as a panel from its stored dump.
 */
#include "sound_seeds.h"

#include "core/unpack.h"

namespace velmora {

std::vector<PanelSnapshot> panelsNearestTo(const VoiceCollection& collection, const synth::SoundFeatures& sound, int count)
{
    std::vector<PanelSnapshot> panels;
    for (const VoiceCollection::Similar& near : collection.similar(sound, count)) {
        const QByteArray dump = collection.dump(near.row.id);
        panels.push_back(panelOfDump({reinterpret_cast<const std::uint8_t*>(dump.constData()), static_cast<std::size_t>(dump.size())}));
    }
    return panels;
}

}  // namespace velmora
