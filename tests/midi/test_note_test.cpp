// The test note's MIDI, byte for byte, written out by hand from the MIDI
// messages: 9n note on, 8n note off, Bn 7B 00 All Notes Off (n: channel - 1).
#include "midi/test_note.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "midi/midi_backend.h"

namespace velmora::midi {
namespace {

// The fixture gives each TestNote a sender that copies every outgoing message into `sent`, so each
// test compares the exact bytes against hand-written MIDI. The tests cover the default note, how
// out-of-range settings are clamped, what happens when nothing is sounding, striking the note
// again, and how a note held through a setup change is ended on the channel and key it started
// with.
class TestNoteTest : public testing::Test {
protected:
    std::vector<Bytes> sent;
    // `sent` is declared before `note`, so it is built first and already exists when the lambda
    // starts appending to it.
    TestNote note{[this](const QByteArray& message) { sent.emplace_back(message.begin(), message.end()); }};
};

TEST_F(TestNoteTest, HeldAndLetGoItIsMiddleCOnChannelOneAtVelocity100)
{
    note.press();
    EXPECT_TRUE(note.sounding());
    note.release();
    EXPECT_FALSE(note.sounding());
    // The default is key 60 on channel 1 at velocity 100, and the note off is sent with velocity
    // 64.
    EXPECT_EQ(sent, (std::vector<Bytes>{{0x90, 60, 100}, {0x80, 60, 64}}));
}

struct SettingsCase {
    int channel, key, velocity;
    Bytes noteOn, noteOff;
};

TEST_F(TestNoteTest, ChannelNoteAndVelocityAsSetOutOfRangeValuesTakingTheNearestEnd)
{
    // Each value is clamped to its nearest end: channel 17 becomes 16, giving 0x9F. Key -5 becomes
    // 0, and velocity 0 is raised to 1, the lowest a note on gets here.
    const std::vector<SettingsCase> cases{
        {10, 36, 127, {0x99, 36, 127}, {0x89, 36, 64}},
        {16, 127, 1, {0x9F, 127, 1}, {0x8F, 127, 64}},
        {0, -5, 0, {0x90, 0, 1}, {0x80, 0, 64}},
        {17, 200, 300, {0x9F, 127, 127}, {0x8F, 127, 64}},
    };
    for (const SettingsCase& c : cases) {
        SCOPED_TRACE(c.channel);
        sent.clear();
        note.setChannel(c.channel);
        note.setNote(c.key);
        note.setVelocity(c.velocity);
        note.press();
        note.release();
        EXPECT_EQ(sent, (std::vector<Bytes>{c.noteOn, c.noteOff}));
    }
}

TEST_F(TestNoteTest, LettingGoOrStrikingAgainWithNothingSoundingSendsNothing)
{
    note.release();
    note.restrike();
    EXPECT_TRUE(sent.empty());
}

TEST_F(TestNoteTest, PressedAgainWhileSoundingTheNoteEndsBeforeItStartsAgain)
{
    note.press();
    // The second press ends the first note with a note off before its own note on.
    note.press();
    note.release();
    EXPECT_EQ(sent, (std::vector<Bytes>{{0x90, 60, 100}, {0x80, 60, 64}, {0x90, 60, 100}, {0x80, 60, 64}}));
}

// The key is held on channel 3 while the SETUP moves to channel 9 and note 72.
struct HeldThroughSetupCase {
    std::string name;
    std::function<void(TestNote&)> act;
    bool soundsAfter;
    std::vector<Bytes> sentAfterTheNoteOn;
};

TEST_F(TestNoteTest, ANoteHeldWhileTheSetupChangesIsStruckAgainAndSilencedOnItsOwnChannel)
{
    // Both cases end the note as it was pressed, as 0x82 with key 60 on channel 3, rather than on
    // channel 9 with key 72. Restrike sounds it again there too, while silence follows with All
    // Notes Off.
    const std::vector<HeldThroughSetupCase> cases{
        {"restrike", [](TestNote& held) { held.restrike(); }, true, {{0x82, 60, 64}, {0x92, 60, 100}}},
        {"silence", [](TestNote& held) { held.silence(); }, false, {{0x82, 60, 64}, {0xB2, 123, 0}}},
    };
    for (const HeldThroughSetupCase& c : cases) {
        SCOPED_TRACE(c.name);
        TestNote held([this](const QByteArray& message) { sent.emplace_back(message.begin(), message.end()); });
        sent.clear();
        held.setChannel(3);
        held.press();
        held.setChannel(9);
        held.setNote(72);
        c.act(held);
        EXPECT_EQ(held.sounding(), c.soundsAfter);
        // Every case begins with the press's note on, sent on channel 3 as 0x92.
        std::vector<Bytes> expected{{0x92, 60, 100}};
        expected.insert(expected.end(), c.sentAfterTheNoteOn.begin(), c.sentAfterTheNoteOn.end());
        EXPECT_EQ(sent, expected);
    }
}

TEST_F(TestNoteTest, SilenceWithNothingSoundingStillSendsAllNotesOffOnTheSetChannel)
{
    note.setChannel(6);
    note.silence();
    // Channel 6 puts 5 in the status byte's low nibble.
    EXPECT_EQ(sent, (std::vector<Bytes>{{0xB5, 123, 0}}));
}

}  // namespace
}  // namespace velmora::midi
