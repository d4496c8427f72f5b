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

// The way of hearing a sound; a sound heard another way is heard again. 3:
// notes made at 48 kHz and resampled to the rate they are heard at.
constexpr int kFeaturesVersion = 3;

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

int VoiceCollection::hearSounds(int limit, std::optional<QByteArray>* walked)
{
    const bool fromCursor = walked && walked->has_value();
    QSqlQuery pick = prepared(
        // Each key looked up in the heard sounds' own index as the walk reaches
        // it: a list of every sound heard (NOT IN) was built again for each
        // batch, so that a batch cost more the more had been heard.
        QStringLiteral("SELECT content_key, MIN(dump) FROM voice WHERE removed = 0%1 AND NOT EXISTS"
                       " (SELECT 1 FROM sound_features WHERE sound_features.content_key = voice.content_key"
                       " AND version = ?)"
                       " GROUP BY content_key ORDER BY content_key LIMIT ?")
            .arg(fromCursor ? QStringLiteral(" AND content_key > ?") : QString()));
    if (fromCursor)
        pick.addBindValue(**walked);
    pick.addBindValue(kFeaturesVersion);
    pick.addBindValue(limit);
    execute(pick);
    std::vector<std::pair<QByteArray, QByteArray>> sounds;
    while (pick.next())
        sounds.emplace_back(pick.value(0).toByteArray(), pick.value(1).toByteArray());
    pick.finish();
    if (sounds.empty())
        return 0;
    if (walked)
        *walked = sounds.back().first;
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

// Every sound heard, read once into memory and again only once the file has
// changed (by this connection or another): a search then reads no file at all.
// They are read straight from SQLite; Qt's values would cost more than the pass.
const std::vector<VoiceCollection::HeardSound>& VoiceCollection::heardSounds() const
{
    auto* database = static_cast<sqlite3*>(handle_.load());
    if (!database)
        throw CollectionError("the collection is not open");
    QSqlQuery version = prepared(QStringLiteral("PRAGMA data_version"));
    execute(version);
    const std::pair<qint64, qint64> now{version.next() ? version.value(0).toLongLong() : -1,
                                        sqlite3_total_changes64(database)};
    version.finish();
    if (soundsReadAt_ == now)
        return heardSounds_;
    const QByteArray sql = QStringLiteral("SELECT content_key, %1 FROM sound_features").arg(featureColumns()).toUtf8();
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(database, sql.constData(), static_cast<int>(sql.size()), &statement, nullptr) != SQLITE_OK)
        throw CollectionError(sqlite3_errmsg(database));
    heardSounds_.clear();
    const auto specs = synth::featureSpecs();
    int step = SQLITE_ROW;
    while ((step = sqlite3_step(statement)) == SQLITE_ROW) {
        HeardSound sound;
        int column = 1;
        for (const synth::FeatureSpec& spec : specs)
            sound.features.*spec.value = sqlite3_column_double(statement, column++);
        const auto* key = static_cast<const std::uint8_t*>(sqlite3_column_blob(statement, 0));
        const auto size = static_cast<std::size_t>(sqlite3_column_bytes(statement, 0));
        if (size != sound.key.size() || key == nullptr)
            continue;  // no sound of a voice dump
        std::copy(key, key + size, sound.key.begin());
        heardSounds_.push_back(sound);
    }
    sqlite3_finalize(statement);
    if (step != SQLITE_DONE) {
        heardSounds_.clear();
        throw CollectionError(sqlite3_errmsg(database));
    }
    soundsReadAt_ = now;
    return heardSounds_;
}

// The sounds nearest to `to`, at most `keep` of them, nearest first, keeping
// only the nearest so far; a sound already too far is given up half-measured.
std::vector<std::pair<double, QByteArray>> VoiceCollection::nearestSounds(const synth::SoundFeatures& to,
                                                                          std::size_t keep) const
{
    using Sound = std::pair<double, const HeardSound*>;
    const auto nearer = [](const Sound& a, const Sound& b) { return a.first < b.first; };
    std::vector<Sound> nearest;  // a heap whose top is the farthest kept, by squared distance
    const synth::DistanceFrom from(to);
    for (const HeardSound& sound : heardSounds()) {
        const bool full = nearest.size() == keep;
        const double distance = from.squared(sound.features, full ? nearest.front().first : HUGE_VAL);
        if (full && distance >= nearest.front().first)
            continue;
        if (full) {
            std::pop_heap(nearest.begin(), nearest.end(), nearer);
            nearest.back() = {distance, &sound};
        } else {
            nearest.emplace_back(distance, &sound);
        }
        std::push_heap(nearest.begin(), nearest.end(), nearer);
    }
    std::sort_heap(nearest.begin(), nearest.end(), nearer);
    std::vector<std::pair<double, QByteArray>> found;
    for (const auto& [distance, sound] : nearest)
        found.emplace_back(std::sqrt(distance), QByteArray(reinterpret_cast<const char*>(sound->key.data()),
                                                           static_cast<qsizetype>(sound->key.size())));
    return found;
}

// The nearest sounds give their voices, copies together, the one added first
// first. A sound may have no voice left (removed, or the one asked about), so
// more sounds are taken until enough voices are found or none is left.
QList<VoiceCollection::Similar> VoiceCollection::similar(const synth::SoundFeatures& to, int limit,
                                                         std::optional<qint64> except, bool withHidden) const
{
    QList<Similar> found;
    if (limit <= 0)
        return found;
    QSqlQuery voices = prepared(QStringLiteral("SELECT id FROM voice WHERE content_key = ? AND removed = 0%1 ORDER BY id")
                                    .arg(withHidden ? QString() : QStringLiteral(" AND hidden = 0")));
    for (std::size_t keep = static_cast<std::size_t>(limit) * 4 + 64;; keep *= 8) {
        const std::vector<std::pair<double, QByteArray>> sounds = nearestSounds(to, keep);
        found.clear();
        for (const auto& [distance, key] : sounds) {
            voices.addBindValue(key);
            execute(voices);
            std::vector<qint64> ids;
            while (voices.next())
                ids.push_back(voices.value(0).toLongLong());
            voices.finish();
            for (const qint64 id : ids)
                if (found.size() < limit && !(except && id == *except))
                    if (const std::optional<VoiceRow> voice = row(id))
                        found.push_back({*voice, distance});
            if (found.size() == limit)
                return found;
        }
        if (sounds.size() < keep)
            return found;  // every sound was taken
    }
}

}  // namespace velmora
