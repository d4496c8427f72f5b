#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

namespace velmora::test {

// A voice in bank 3 as the keyboard sends it: 72 bytes, checksum 66.
inline const char* const kBankThreeVoiceHex =
    "F0 43 76 00 00 02 0B 01 02 02 04 05 06 03 05 06 07 08 06 08 03 0F 09 04 06 01 07 02 08 05 0C 09 03 0F 02 08 "
    "03 0A 01 02 03 04 05 06 07 0A 08 0B 06 04 00 09 08 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 66 F7";

inline QByteArray bankThreeVoice()
{
    return QByteArray::fromHex(QByteArray(kBankThreeVoiceHex).replace(' ', ""));
}

// The checksum byte that makes the low seven bits of bytes 5 to 69 and itself sum to zero.
inline char matchingChecksum(const QByteArray& dump)
{
    int sum = 0;
    for (int byte = 4; byte < 69; ++byte)
        sum += static_cast<unsigned char>(dump[byte]);
    return static_cast<char>((128 - (sum & 127)) & 127);
}

// A voice for bank 1 to 5 whose 64 data nibbles are drawn from `seed`; two
// seeds give two different sounds.
inline QByteArray voiceDump(int bank, int seed)
{
    QByteArray dump(72, '\0');
    dump[0] = char(0xF0);
    dump[1] = 0x43;
    dump[2] = 0x76;
    dump[5] = static_cast<char>(bank - 1);
    unsigned state = 2654435761u * static_cast<unsigned>(seed + 1);
    for (int byte = 6; byte < 70; ++byte) {
        state = state * 1103515245u + 12345u;
        dump[byte] = static_cast<char>((state >> 16) & 0x0F);
    }
    dump[6] = static_cast<char>(seed & 0x0F);  // seeds 0 to 15 differ at least here
    dump[7] = static_cast<char>((seed >> 4) & 0x0F);
    dump[70] = matchingChecksum(dump);
    dump[71] = char(0xF7);
    return dump;
}

// The same sound for another bank: its bank byte and the checksum that goes with it.
inline QByteArray inBank(QByteArray dump, int bank)
{
    dump[5] = static_cast<char>(bank - 1);
    dump[70] = matchingChecksum(dump);
    return dump;
}

inline QByteArray withChecksum(QByteArray dump, int checksum)
{
    dump[70] = static_cast<char>(checksum);
    return dump;
}

inline QByteArray joined(const QList<QByteArray>& parts)
{
    QByteArray all;
    for (const QByteArray& part : parts)
        all += part;
    return all;
}

}  // namespace velmora::test
