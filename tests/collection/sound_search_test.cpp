// Finding voices by their sound: each voice heard once and kept by its sound,
// the nearest voices to one, and categories searched for, the user's own tag
// winning over what was heard.
#include <gtest/gtest.h>

#include <algorithm>

#include <random>
#include <set>
#include <sstream>

#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTableWidget>
#include <nlohmann/json.hpp>

#include "collection/collection_model.h"
#include "collection/voice_collection.h"
#include "collection_fixture.h"
#include "core/pack.h"
#include "core/unpack.h"
#include "random/randomizer.h"
#include "random/voice_variation.h"
#include "synth/sound_categories.h"
#include "synth/sound_features.h"
#include "ui/collection_window.h"
#include "voice_text/voice_tool.h"

namespace velmora {
namespace {

QByteArray dumpOf(const PanelSnapshot& panel)
{
    VoiceBuffer voice{};
    packVoice(panel, voice);
    const std::vector<std::uint8_t> bytes = dumpBytes(voice);
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
}

synth::SoundFeatures heard(const PanelSnapshot& panel)
{
    return synth::soundFeatures(synth::synthVoiceFromPanel(panel));
}

class SoundSearchTest : public test::CollectionFixture {
protected:
    // A random voice that sounds clearly: audible, and neither noise nor a click.
    PanelSnapshot clearRandomVoice()
    {
        for (;;) {
            PanelSnapshot panel{};
            randomizeVoice(panel, RandomizeMode::Optimized, [this] { return unit(draws); });
            const synth::SoundFeatures features = heard(panel);
            if (features.loudnessDb > -35 && features.noisiness < 0.1 && features.sustainDb > -20)
                return panel;
        }
    }

    // Random voices, none made to be like any other.
    void addUnrelatedVoices(VoiceCollection& collection, int count)
    {
        for (int i = 0; i < count; ++i) {
            PanelSnapshot other{};
            randomizeVoice(other, RandomizeMode::Optimized, [this] { return unit(draws); });
            collection.add({dumpOf(other), QStringLiteral("unrelated %1").arg(i), {VoiceOrigin::kRandomized}});
        }
    }

    nlohmann::json run(std::vector<std::string> args) const
    {
        args.insert(args.begin(), "collection");
        args.insert(args.end(), {"--db", dbPath.toStdString(), "--json"});
        std::istringstream in;
        std::ostringstream out;
        std::ostringstream err;
        EXPECT_EQ(runVoiceTool(args, in, out, err), 0) << err.str();
        return nlohmann::json::parse(out.str());
    }

    std::mt19937 draws{2026};
    std::uniform_real_distribution<double> unit{0.0, 1.0};
};

// A thousand unrelated random voices, a voice and five small mutations of it
// (each slider moved at most 2 % of its range): the mutations come first.
TEST_F(SoundSearchTest, SmallMutationsOfAVoiceAreNearerThanAThousandUnrelatedVoices)
{
    auto collection = openCollection();
    const PanelSnapshot base = clearRandomVoice();
    collection->begin();
    addUnrelatedVoices(*collection, 1000);
    const qint64 baseId = collection->add({dumpOf(base), QStringLiteral("base"), {VoiceOrigin::kEdited}});
    std::set<qint64> mutations;
    for (int i = 0; i < 5; ++i) {
        const PanelSnapshot near = mutatedPanel(base, 0.02, [](const ControlSpec&) { return false; },
                                                [this] { return unit(draws); });
        mutations.insert(collection->add({dumpOf(near), QStringLiteral("near %1").arg(i), {VoiceOrigin::kEdited}}));
    }
    collection->commit();
    collection.reset();

    const nlohmann::json nearest = run({"similar", std::to_string(baseId), "--limit", "5"});
    ASSERT_EQ(nearest.size(), 5u);
    std::set<qint64> found;
    double before = 0;
    for (const auto& voice : nearest) {
        found.insert(voice["id"].get<qint64>());
        EXPECT_GE(voice["distance"].get<double>(), before) << "nearest first";
        before = voice["distance"].get<double>();
    }
    EXPECT_EQ(found, mutations);
}

// A copy of a voice 12 dB quieter (its carrier 16 steps of 0.75 dB down)
// ranked as far as an unrelated sound: among a thousand unrelated voices it
// is the nearest.
TEST_F(SoundSearchTest, AQuieterCopyOfAVoiceIsItsNearest)
{
    auto collection = openCollection();
    PanelSnapshot base = clearRandomVoice();
    while (base.sliders[25] < 40)  // room to be 12 dB quieter
        base = clearRandomVoice();
    PanelSnapshot quieter = base;
    quieter.sliders[25] = static_cast<std::int16_t>(quieter.sliders[25] - 16);
    ASSERT_NEAR(heard(quieter).loudnessDb - heard(base).loudnessDb, -12.0, 1.5);
    collection->begin();
    addUnrelatedVoices(*collection, 1000);
    const qint64 baseId = collection->add({dumpOf(base), QStringLiteral("base"), {VoiceOrigin::kEdited}});
    const qint64 quieterId = collection->add({dumpOf(quieter), QStringLiteral("quieter"), {VoiceOrigin::kEdited}});
    collection->commit();
    collection.reset();

    const nlohmann::json nearest = run({"similar", std::to_string(baseId), "--limit", "1"});
    ASSERT_EQ(nearest.size(), 1u);
    EXPECT_EQ(nearest[0]["id"].get<qint64>(), quieterId) << nearest[0]["name"];

    // Hidden, it is left out, as it is of every list, until hidden voices are shown.
    collection = openCollection();
    collection->setHidden({quieterId}, true);
    const QList<VoiceCollection::Similar> withoutHidden = collection->similar(heard(base), 1, baseId);
    ASSERT_EQ(withoutHidden.size(), 1);
    EXPECT_NE(withoutHidden[0].row.id, quieterId);
    EXPECT_EQ(collection->similar(heard(base), 1, baseId, true).value(0).row.id, quieterId);
}

// Each pick read again every sound heard before it, so a pass over a large
// collection slowed as it went. A pass now walks the sound keys once: every
// sound is heard exactly once, in key order, and those heard already are passed over.
TEST_F(SoundSearchTest, APassWalksEverySoundOnceInKeyOrder)
{
    auto collection = openCollection();
    for (int voice = 0; voice < 40; ++voice)
        collection->add({dumpOf(clearRandomVoice()), QStringLiteral("v%1").arg(voice), {VoiceOrigin::kEdited}});
    ASSERT_EQ(collection->soundsNotHeard(), 40);
    EXPECT_EQ(collection->hearSounds(5), 5) << "a few heard before the pass";
    std::optional<QByteArray> walked;
    std::vector<QByteArray> cursors;
    int heard = 0;
    while (const int batch = collection->hearSounds(7, &walked)) {
        heard += batch;
        cursors.push_back(*walked);
    }
    EXPECT_EQ(heard, 35);
    EXPECT_TRUE(std::ranges::is_sorted(cursors)) << "the walk only moves forward";
    EXPECT_EQ(collection->soundsNotHeard(), 0);
    EXPECT_EQ(collection->hearSounds(7, &walked), 0);
}

// From the command line, everything not heard yet is heard ahead of time,
// and hearing again finds nothing left.
TEST_F(SoundSearchTest, HearFromTheCommandLineHearsWhatIsNotHeardYet)
{
    auto collection = openCollection();
    for (int voice = 0; voice < 3; ++voice)
        collection->add({dumpOf(clearRandomVoice()), QStringLiteral("v%1").arg(voice), {VoiceOrigin::kEdited}});
    collection.reset();
    const auto hear = [this] {
        std::istringstream in;
        std::ostringstream out, err;
        const std::vector<std::string> args{"collection", "hear", "--db", dbPath.toStdString()};
        EXPECT_EQ(runVoiceTool(args, in, out, err), 0) << err.str();
        return out.str();
    };
    EXPECT_EQ(hear(), "Heard 3 sounds; every sound of the collection is heard.\n");
    EXPECT_EQ(openCollection()->soundsNotHeard(), 0);
    EXPECT_EQ(hear(), "Heard 0 sounds; every sound of the collection is heard.\n");
}

// Heard once, kept by the sound: a copy is not heard again, and a voice whose
// sound is new is. The user's tag "category:NAME" wins over what was heard.
TEST_F(SoundSearchTest, CategoriesAreSearchedAndTheUsersOwnWins)
{
    auto collection = openCollection();
    const PanelSnapshot voice = clearRandomVoice();
    const QString category = QString::fromLatin1(synth::categoryOf(heard(voice)).data());
    const qint64 plain = collection->add({dumpOf(voice), QStringLiteral("plain"), {VoiceOrigin::kEdited}});
    const qint64 copy = collection->add({dumpOf(voice), QStringLiteral("copy"), {VoiceOrigin::kEdited}});
    EXPECT_EQ(collection->soundsNotHeard(), 1) << "two voices, one sound";
    EXPECT_EQ(collection->hearSounds(256), 1);
    EXPECT_EQ(collection->hearSounds(256), 0);
    EXPECT_EQ(collection->row(copy)->category, category);
    collection->setTags(copy, QStringLiteral("warm, category:Bell"));
    EXPECT_EQ(collection->row(copy)->category, "bell");

    const auto idsOf = [&](const QString& search) {
        QList<qint64> ids;
        for (const VoiceRow& row : collection->rows({.search = search}, 0, 10))
            ids << row.id;
        return ids;
    };
    EXPECT_EQ(idsOf(QStringLiteral("category:") + category), QList<qint64>{plain});
    EXPECT_EQ(idsOf(QStringLiteral("category:bell")), QList<qint64>{copy});
    EXPECT_EQ(idsOf(QStringLiteral("cop category:bell")), QList<qint64>{copy}) << "with words of the name";
    EXPECT_EQ(idsOf(QStringLiteral("plain category:bell")), QList<qint64>{});

    PanelSnapshot changed = voice;
    changed = mutatedPanel(changed, 0.5, [](const ControlSpec&) { return false; }, [this] { return unit(draws); });
    collection->add({dumpOf(changed), QStringLiteral("changed"), {VoiceOrigin::kEdited}});
    EXPECT_EQ(collection->soundsNotHeard(), 1) << "a new sound is heard anew";
    collection.reset();

    const nlohmann::json bells = run({"list", "--category", "bell"});
    ASSERT_EQ(bells.size(), 1u);
    EXPECT_EQ(bells[0]["name"], "copy");
    EXPECT_EQ(bells[0]["category"], "bell");
}

// In the Voices window: the voices are heard on a thread of their own, their
// category shows, and More Like This answers without holding the window up.
TEST_F(SoundSearchTest, TheVoicesWindowHearsItsVoicesAndFindsTheNearest)
{
    {
        auto collection = openCollection();
        const PanelSnapshot base = clearRandomVoice();
        collection->add({dumpOf(base), QStringLiteral("base"), {VoiceOrigin::kEdited}});
        collection->add({dumpOf(clearRandomVoice()), QStringLiteral("other"), {VoiceOrigin::kEdited}});
        const PanelSnapshot near = mutatedPanel(base, 0.02, [](const ControlSpec&) { return false; },
                                                [this] { return unit(draws); });
        collection->add({dumpOf(near), QStringLiteral("near"), {VoiceOrigin::kEdited}});
    }
    test::CollectionParts parts(dbPath);
    CollectionWindow window(parts.file, parts.jobs, {.showMessage = [](const QString&) {}});
    QSignalSpy heard(&window, &CollectionWindow::hearingFinished);
    ASSERT_TRUE(window.hearing() || heard.count() == 1);
    ASSERT_TRUE(heard.count() == 1 || heard.wait(30000));
    EXPECT_FALSE(window.model()->index(0, CollectionModel::Category).data().toString().isEmpty());

    window.findChild<QTableView*>(QStringLiteral("voices"))->selectRow(0);
    QSignalSpy shown(&window, &CollectionWindow::similarShown);
    window.findChild<QPushButton*>(QStringLiteral("moreLikeThis"))->click();
    ASSERT_TRUE(shown.wait(30000));
    QTableWidget* list = window.similarList();
    ASSERT_EQ(list->rowCount(), 2) << "every other voice, the row itself left out";
    EXPECT_EQ(list->item(0, 0)->text(), "near");
    EXPECT_LT(list->item(0, 2)->text().toDouble(), list->item(1, 2)->text().toDouble());
}

}  // namespace
}  // namespace velmora
