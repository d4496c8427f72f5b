/*
 * Checks how splitSyxMessages cuts a byte stream into messages and classifies each one, and how
 * the bank helpers from dump_identity treat a single voice dump. Each split case pairs bytes built
 * from the shared voice fixtures with the messages expected, in order: kind, offset, length,
 * whether the message can still be kept, and a fragment of its problem text. The main test walks
 * every case under a trace that names it. The identity tests put one sound into several banks and
 * compare content keys, bank numbers and checksum bytes.
 */
#include <gtest/gtest.h>

#include <vector>

#include "collection/dump_identity.h"
#include "library/syx_messages.h"
#include "voice_fixtures.h"

namespace velmora {
namespace {

using Kind = SyxMessage::Kind;
using test::bankThreeVoice;
using test::joined;
using test::voiceDump;
using test::withChecksum;

// One message the splitter should report. An empty problemPart matches any problem text, because
// finding an empty string yields position 0, never npos.
struct Expected {
    Kind kind;
    std::size_t offset;
    std::size_t length;
    bool keepable = false;
    const char* problemPart = "";
};

struct SplitCase {
    const char* what;
    QByteArray bytes;
    std::vector<Expected> messages;
};

std::vector<SplitCase> splitCases()
{
    const QByteArray voice = bankThreeVoice();
    const QByteArray noteOn = QByteArray::fromHex("903C40");
    const QByteArray programChange = QByteArray::fromHex("C005");
    const QByteArray identityRequest = QByteArray::fromHex("F07E7F0601F7");
    // Changing byte 1 away from 0x43 gives the header another maker's byte but keeps the 72-byte
    // length. Changing byte 2 instead keeps that byte but breaks the F0 43 76 header, and the
    // cases below expect the two to split differently.
    QByteArray rolandLength72 = voice;
    rolandLength72[1] = 0x41;
    QByteArray yamahaLength72 = voice;
    yamahaLength72[2] = 0x75;
    // Offsets chain through the parts. The note-on takes bytes 0 to 2, so the dump starts at 3 and
    // the program change at 3 + 72 = 75. A dump cut at 40 bytes ends where the next F0 begins, at
    // offset 40. Only the dump with the wrong checksum is keepable.
    return {
        {"one dump", voice, {{Kind::VoiceDump, 0, 72}}},
        {"two dumps", joined({voice, voiceDump(5, 1)}), {{Kind::VoiceDump, 0, 72}, {Kind::VoiceDump, 72, 72}}},
        {"a dump among channel messages",
         joined({noteOn, voice, programChange}),
         {{Kind::Other, 0, 3}, {Kind::VoiceDump, 3, 72}, {Kind::Other, 75, 2}}},
        {"another sysex", joined({identityRequest, voice}), {{Kind::Other, 0, 6}, {Kind::VoiceDump, 6, 72}}},
        {"stray data bytes before a dump", joined({QByteArray::fromHex("0001"), voice}),
         {{Kind::Other, 0, 2}, {Kind::VoiceDump, 2, 72}}},
        {"a wrong checksum", withChecksum(voice, 0x65), {{Kind::BrokenDump, 0, 72, true, "checksum is 65"}}},
        {"a dump cut short by the next one", joined({voice.left(40), voice}),
         {{Kind::BrokenDump, 0, 40, false, "cut short after 40 bytes"}, {Kind::VoiceDump, 40, 72}}},
        {"a dump cut short by the file's end", voice.left(71), {{Kind::BrokenDump, 0, 71, false, "cut short"}}},
        {"a dump one byte short", joined({voice.left(70), QByteArray::fromHex("F7")}),
         {{Kind::BrokenDump, 0, 71, false, "71 bytes where a voice dump has 72"}}},
        // Another maker's message is no voice of ours, whatever its length.
        {"another maker's sysex of a dump's length", rolandLength72, {{Kind::Other, 0, 72}}},
        {"a Yamaha sysex of a dump's length with another header", yamahaLength72,
         {{Kind::BrokenDump, 0, 72, false, "does not start with F0 43 76"}}},
    };
}

TEST(SyxMessagesTest, SplitsAFileIntoItsMessages)
{
    const std::vector<SplitCase> cases = splitCases();
    for (const SplitCase& split : cases) {
        SCOPED_TRACE(split.what);
        // The splitter is given an unsigned-byte pointer and a size, so the QByteArray's char data
        // is reinterpreted.
        const auto* data = reinterpret_cast<const std::uint8_t*>(split.bytes.constData());
        const std::vector<SyxMessage> messages = splitSyxMessages({data, std::size_t(split.bytes.size())});
        // ASSERT stops this case before the loop could index past the shorter of the two lists.
        ASSERT_EQ(messages.size(), split.messages.size());
        for (std::size_t i = 0; i < messages.size(); ++i) {
            EXPECT_EQ(messages[i].kind, split.messages[i].kind) << "message " << i + 1;
            EXPECT_EQ(messages[i].offset, split.messages[i].offset) << "message " << i + 1;
            EXPECT_EQ(messages[i].length, split.messages[i].length) << "message " << i + 1;
            EXPECT_EQ(messages[i].keepable, split.messages[i].keepable) << "message " << i + 1;
            EXPECT_NE(messages[i].problem.find(split.messages[i].problemPart), std::string::npos)
                << messages[i].problem;
        }
    }
}

TEST(SyxMessagesTest, AnEmptyFileHasNoMessages)
{
    // No bytes at all must give no messages, not even an Other.
    EXPECT_TRUE(splitSyxMessages({}).empty());
}

TEST(DumpIdentityTest, TheSameSoundInAnotherBankHasTheSameContentKey)
{
    const QByteArray voice = bankThreeVoice();
    const QByteArray inBankOne = dumpForBank(voice, 1);
    // The two dumps differ only in the bank byte and the checksum, so equal keys show the key
    // ignores both. Two seeds in one bank must give different keys, and every key is 64 bytes
    // long.
    EXPECT_EQ(contentKey(inBankOne), contentKey(voice));
    EXPECT_NE(contentKey(voiceDump(3, 1)), contentKey(voiceDump(3, 2)));
    EXPECT_EQ(contentKey(voice).size(), 64);
}

TEST(DumpIdentityTest, RenumberingABankMakesItsChecksumMatchAgain)
{
    const QByteArray voice = bankThreeVoice();
    EXPECT_EQ(bankOf(voice), 3);
    // Two banks down lowers the checksummed sum by two, so the checksum rises by two.
    const QByteArray inBankOne = dumpForBank(voice, 1);
    EXPECT_EQ(bankOf(inBankOne), 1);
    // bankThreeVoice holds bank byte 2 and checksum 0x66. Bank 1 writes byte 5 = 0, giving 0x66 +
    // 2 = 0x68. Bank 5 writes 4, giving 0x66 - 2 = 0x64.
    EXPECT_EQ(inBankOne[5], 0);
    EXPECT_EQ(inBankOne[70], 0x68);
    const QByteArray inBankFive = dumpForBank(voice, 5);
    EXPECT_EQ(inBankFive[5], 4);
    EXPECT_EQ(inBankFive[70], 0x64);
    // Every byte except 5 and 70 stays the same: the header, the 64 data bytes from byte 6 on, and
    // the closing F7.
    EXPECT_EQ(inBankFive.left(5), voice.left(5));
    EXPECT_EQ(inBankFive.mid(6, 64), voice.mid(6, 64));
    EXPECT_EQ(inBankFive.right(1), voice.right(1));
}

}  // namespace
}  // namespace velmora
