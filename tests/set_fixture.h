#pragma once

#include <algorithm>
#include <iterator>

#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>

#include "collection/voice_collection.h"

namespace velmora::fixtures {

// A voice dump for bank 1 to 5 whose first data nibble tells it apart, its
// checksum worked out as the keyboard's: the data slots and the checksum add up to 0 mod 128.
inline QByteArray setVoiceDump(int bank, int firstNibble)
{
    QByteArray dump(72, '\0');
    const char header[] = {'\xF0', '\x43', '\x76', '\x00', '\x00'};
    std::copy(std::begin(header), std::end(header), dump.begin());
    dump[5] = static_cast<char>(bank - 1);
    dump[6] = static_cast<char>(firstNibble);
    int sum = 0;
    for (int slot = 5; slot <= 70; ++slot)
        sum += static_cast<unsigned char>(dump[slot - 1]);
    dump[70] = static_cast<char>((128 - sum % 128) % 128);
    dump[71] = '\xF7';
    return dump;
}

// Five voices kept in the collection at `path`, all for bank 3, named "Voice 1"
// to "Voice 5" and told apart by their first nibble: sent as a set they are
// setVoiceDump(bank, bank) for banks 1 to 5.
inline void storeFiveVoicesForBankThree(const QString& path)
{
    VoiceCollection collection(path);
    ASSERT_EQ(collection.open(), std::nullopt);
    for (int voice = 1; voice <= 5; ++voice)
        collection.add({setVoiceDump(3, voice), QStringLiteral("Voice %1").arg(voice), {VoiceOrigin::kEdited}});
}

}  // namespace velmora::fixtures
