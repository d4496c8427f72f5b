#pragma once

#include <algorithm>
#include <iterator>

#include <QByteArray>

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

}  // namespace velmora::fixtures
