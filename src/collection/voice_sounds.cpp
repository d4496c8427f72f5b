// What the collection's voices sound like: features heard by playing each
// sound once, kept by the sound, and the voices nearest to a sound.

#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

#include <QSqlQuery>
#include <sqlite3.h>
#include <QVariant>

#include "collection_schema.h"
#include "core/unpack.h"
#include "dump_identity.h"
#include "synth/sound_categories.h"
#include "synth/sound_features.h"
#include "voice_collection.h"

namespace velmora {

namespace {

// The way of hearing a sound; a sound heard another way is heard again.
constexpr int kFeaturesVersion = 1;

// The columns of sound_features in the order of the table of features.
QString featureColumns()
{
    QStringList columns;
    for (const synth::FeatureSpec& spec : synth::featureSpecs())
        columns << QString::fromLatin1(spec.name.data(), static_cast<qsizetype>(spec.name.size()));
    return columns.join(QStringLiteral(", "));
}

synth::SoundFeatures featuresAt(const QSqlQuery& sql, int firstColumn)
{
    synth::SoundFeatures features;
    int column = firstColumn;
    for (const synth::FeatureSpec& spec : synth::featureSpecs())
        features.*spec.value = sql.value(column++).toDouble();
    return features;
}

synth::SoundFeatures hear(const QByteArray& dump)
{
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(dump.constData());
    return synth::soundFeatures(synth::synthVoiceFromPanel(panelOfDump({bytes, static_cast<std::size_t>(dump.size())})));
}

// Hears every dump, on as many threads as the machine has cores: each sound
// is played by an engine of its own, and nothing is shared but the next index.
std::vector<synth::SoundFeatures> hearAll(const std::vector<std::pair<QByteArray, QByteArray>>& sounds)
{
    std::vector<synth::SoundFeatures> heard(sounds.size());
    std::atomic<std::size_t> next{0};
    const auto work = [&] {
        for (std::size_t i = next++; i < sounds.size(); i = next++)
            heard[i] = hear(sounds[i].second);
    };
    const unsigned helpers = std::min<unsigned>(std::max(1u, std::thread::hardware_concurrency()), 8u) - 1;
    std::vector<std::jthread> threads;
    for (unsigned i = 0; i < helpers && i + 1 < sounds.size(); ++i)
        threads.emplace_back(work);
    work();
    return heard;
}

}  // namespace

int VoiceCollection::soundsNotHeard() const
{
    QSqlQuery sql = prepared(QStringLiteral(
        "SELECT COUNT(DISTINCT content_key) FROM voice WHERE removed = 0 AND content_key NOT IN"
        " (SELECT content_key FROM sound_features WHERE version = ?)"));
    sql.addBindValue(kFeaturesVersion);
    execute(sql);
    return sql.next() ? sql.value(0).toInt() : 0;
}

int VoiceCollection::hearSounds(int limit)
{
    QSqlQuery pick = prepared(QStringLiteral(
        "SELECT content_key, MIN(dump) FROM voice WHERE removed = 0 AND content_key NOT IN"
        " (SELECT content_key FROM sound_features WHERE version = ?) GROUP BY content_key LIMIT ?"));
    pick.addBindValue(kFeaturesVersion);
    pick.addBindValue(limit);
    execute(pick);
    std::vector<std::pair<QByteArray, QByteArray>> sounds;
    while (pick.next())
        sounds.emplace_back(pick.value(0).toByteArray(), pick.value(1).toByteArray());
    pick.finish();
    if (sounds.empty())
        return 0;
    const std::vector<synth::SoundFeatures> heard = hearAll(sounds);
    const QString columns = featureColumns();
    const auto specs = synth::featureSpecs();
    inSavepoint(QStringLiteral("hear_sounds"), [&] {
        QSqlQuery keep = prepared(QStringLiteral("INSERT OR REPLACE INTO sound_features (content_key, version, %1, category)"
                                                 " VALUES (?, ?%2, ?)")
                                      .arg(columns, QStringLiteral(", ?").repeated(static_cast<int>(specs.size()))));
        for (std::size_t i = 0; i < sounds.size(); ++i) {
            const synth::SoundFeatures& features = heard[i];
            keep.addBindValue(sounds[i].first);
            keep.addBindValue(kFeaturesVersion);
            for (const synth::FeatureSpec& spec : specs)
                keep.addBindValue(features.*spec.value);
            const std::string_view category = synth::categoryOf(features);
            keep.addBindValue(QString::fromLatin1(category.data(), static_cast<qsizetype>(category.size())));
            execute(keep);
        }
    });
    return static_cast<int>(sounds.size());
}

std::optional<synth::SoundFeatures> VoiceCollection::features(qint64 id) const
{
    QSqlQuery sql = prepared(QStringLiteral("SELECT %1 FROM sound_features JOIN voice USING (content_key)"
                                            " WHERE voice.id = ?")
                                 .arg(featureColumns()));
    sql.addBindValue(id);
    execute(sql);
    return sql.next() ? std::optional<synth::SoundFeatures>(featuresAt(sql, 0)) : std::nullopt;
}

// One pass over every sound heard: a hundred thousand sounds are eight
// hundred thousand numbers, read straight from SQLite (Qt's values would cost
// more than the pass itself) in the table's own order, with no index kept.
// The nearest sounds then give their voices, copies together, added first first.
QList<VoiceCollection::Similar> VoiceCollection::similar(const synth::SoundFeatures& to, int limit,
                                                         std::optional<qint64> except) const
{
    auto* database = static_cast<sqlite3*>(handle_.load());
    if (!database)
        throw CollectionError("the collection is not open");
    const QByteArray sql = QStringLiteral("SELECT content_key, %1 FROM sound_features").arg(featureColumns()).toUtf8();
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(database, sql.constData(), static_cast<int>(sql.size()), &statement, nullptr) != SQLITE_OK)
        throw CollectionError(sqlite3_errmsg(database));
    struct Sound {
        double distance;
        QByteArray key;
    };
    std::vector<Sound> sounds;
    const auto specs = synth::featureSpecs();
    int step = SQLITE_ROW;
    while ((step = sqlite3_step(statement)) == SQLITE_ROW) {
        synth::SoundFeatures features;
        int column = 1;
        for (const synth::FeatureSpec& spec : specs)
            features.*spec.value = sqlite3_column_double(statement, column++);
        sounds.push_back({synth::soundDistance(to, features),
                          QByteArray(static_cast<const char*>(sqlite3_column_blob(statement, 0)),
                                     sqlite3_column_bytes(statement, 0))});
    }
    sqlite3_finalize(statement);
    if (step != SQLITE_DONE)
        throw CollectionError(sqlite3_errmsg(database));
    const auto nearer = [](const Sound& a, const Sound& b) { return a.distance < b.distance; };

    QList<Similar> found;
    QSqlQuery voices = prepared(QStringLiteral("SELECT id FROM voice WHERE content_key = ? AND removed = 0 ORDER BY id"));
    // Sorted a stretch at a time: most often the first few sounds hold every voice asked for.
    std::size_t sorted = 0;
    for (std::size_t next = 0; next < sounds.size() && found.size() < limit; ++next) {
        if (next == sorted) {
            const std::size_t end = std::min(sounds.size(), sorted + static_cast<std::size_t>(limit) * 2 + 16);
            std::partial_sort(sounds.begin() + static_cast<std::ptrdiff_t>(sorted),
                              sounds.begin() + static_cast<std::ptrdiff_t>(end), sounds.end(), nearer);
            sorted = end;
        }
        voices.addBindValue(sounds[next].key);
        execute(voices);
        std::vector<qint64> ids;
        while (voices.next())
            ids.push_back(voices.value(0).toLongLong());
        voices.finish();
        for (const qint64 id : ids) {
            if ((except && id == *except) || found.size() >= limit)
                continue;
            if (const std::optional<VoiceRow> voice = row(id))
                found.push_back({*voice, sounds[next].distance});
        }
    }
    return found;
}

}  // namespace velmora
