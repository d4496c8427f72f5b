#pragma once

#include <array>
#include <chrono>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

#include "search_grams.h"
#include "synth/sound_features.h"

class QSqlQuery;


namespace velmora {

// Where a stored voice came from: a file (its path and the dump's place in
// it, from 1), or "received", "randomized" or "edited" in the editor.
struct VoiceOrigin {
    QString kind;
    QString file{};
    int position = 0;

    static inline const QString kFile = QStringLiteral("file");
    static inline const QString kReceived = QStringLiteral("received");
    static inline const QString kRandomized = QStringLiteral("randomized");
    static inline const QString kEdited = QStringLiteral("edited");
    static inline const QString kMatched = QStringLiteral("matched");

    // As the list shows it: "received", "file bank.syx #3", or "matched flute.wav".
    QString text() const;
};

// A parent of a grown voice: a voice of the collection, or an entry of a
// file (or the panel) that was never stored; with the name it had then.
struct VoiceParent {
    std::optional<qint64> id{};
    QString file{};
    int position = 0;
    QString name{};

    // "#12 13 Bell E", "bank.syx #3 13 Bell E", or the name alone.
    QString text() const;
    bool operator==(const VoiceParent&) const = default;
};

struct NewVoice {
    QByteArray dump;  // the whole 72-byte dump
    QString name;
    VoiceOrigin origin;
    QString tags{};
    // How a grown voice was made, the way first ("mutate 30 %", "breeder crossed"); empty for others.
    QString made{};
    QList<VoiceParent> parents{};
    // What the owner thought of it, where it comes with that (a bundle).
    int rating = 0;
    bool favourite = false;
    bool hidden = false;
    std::optional<QDateTime> added{};  // now, unless it was added before elsewhere
};

// One voice as the list shows it; its dump is read only when asked for.
struct VoiceRow {
    qint64 id = 0;
    QString name;
    int bank = 0;  // 1 to 5
    VoiceOrigin origin;
    QDateTime added;
    QString tags;
    int copies = 0;  // how many other voices hold the same sound
    // What it sounds like: the user's own "category:NAME" tag, else the one
    // heard from its features, else empty (not heard yet).
    QString category{};
    int rating = 0;  // 0 (none) to 5
    bool favourite = false;
    bool hidden = false;
    QString made{};  // as NewVoice says
};

enum class VoiceOrder { Name, Added, Origin, Rating };

// Which voices a listing holds, and in what order.
struct VoiceQuery {
    // Part of a name, tag or file name, in any case; empty for all. A word
    // "category:NAME" in it keeps the voices of that category.
    QString search{};
    QString category{};           // only voices of this category (as VoiceRow says it); empty for all
    bool duplicatesOnly = false;  // only voices that have a copy
    VoiceOrder order = VoiceOrder::Added;
    bool descending = false;
    // Hidden voices are out of every listing unless shown, or alone listed.
    // The search words "fav", "rating>=N", "hidden", "parent:ID", "made:WAY"
    // and "id:N" set these, as "category:NAME" sets the category.
    enum class Hidden { Out, In, Only };
    Hidden hidden = Hidden::Out;
    bool favouritesOnly = false;
    int leastRating = 0;
    std::optional<qint64> childrenOf{};  // only the voices grown from this one
    std::optional<qint64> onlyId{};      // "id:N": this voice alone (a walk to a parent)
    QString madeBy{};                    // only the voices made this way ("breeder")
};

// What a user bank of the keyboard holds, as far as this program knows: the
// voice last sent to it, or heard from it, when, and through which output.
struct KeyboardBank {
    int bank = 0;  // 1 to 5
    QByteArray dump;
    QString name;
    QString output;  // the output's name; for a dump heard, the input's
    QString how;     // "sent", "set", "live", "received"...
    QDateTime at;
};

// The keyboard's five user voices kept together under a name: each slot (BANK
// 1 to 5) holds a voice of the collection by its id, or nothing.
struct VoiceSet {
    static constexpr int kSlots = 5;
    qint64 id = 0;
    QString name;
    std::array<std::optional<qint64>, kSlots> voices{};
};

// A collection file that is refused, and left exactly as it is.
struct CollectionProblem {
    // Busy: another program holds the file's write lock; trying again later may do.
    enum class Kind { Foreign, Newer, Corrupt, Unusable, Busy };
    Kind kind;
    QString text;  // one sentence that names the file
};

// A database operation that failed after the collection was opened.
class CollectionError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct PlannedQuery;

// The lasting voice collection: one SQLite file. Each object has a database
// connection of its own, so it is used only on the thread that opened it;
// another thread opens its own object on the same file.
class VoiceCollection {
public:
    // The schema this program writes; a file of a later one is refused.
    static constexpr int kSchemaVersion = 7;

    // How long a statement waits for another program's write to end, unless told otherwise.
    static constexpr std::chrono::milliseconds kBusyWait{5000};

    explicit VoiceCollection(QString path, std::chrono::milliseconds busyWait = kBusyWait);
    ~VoiceCollection();
    VoiceCollection(const VoiceCollection&) = delete;
    VoiceCollection& operator=(const VoiceCollection&) = delete;

    // Opens the file, creating it and its folder on first use and bringing an
    // older schema up to date. A file that is not a VELMORA collection, is
    // newer than this program or is damaged is refused before anything is
    // written to it.
    std::optional<CollectionProblem> open();
    bool isOpen() const;
    const QString& path() const { return path_; }
    // A file this program may not write (or in a folder it may not write) is
    // opened for reading alone: every change then throws CollectionError.
    bool readOnly() const { return readOnly_; }

    // Many additions in one transaction: all of them or none are kept, and
    // the search's index takes them up all at once when they are committed.
    void begin();
    void commit();
    void rollback();
    // Within a batch, the index of sounds can be set aside while many voices
    // are added and built again once: building sorts every key once, where
    // keeping it up to date puts each new key in a page of its own, read and
    // written again. While it is aside, holdsSound() and voiceWithKey() read
    // every voice. Commit builds it again, rollback restores it.
    void setSoundIndexAside();
    void buildSoundIndex();
    bool soundIndexAside() const { return !soundIndexSql_.isEmpty(); }

    // Adds a voice and returns its id. Throws CollectionError for a dump that is
    // not framed as a voice dump (72 bytes, F0 43 76 ... F7).
    qint64 add(const NewVoice& voice);

    // Whether a voice with the same sound (the same data nibbles) is kept already.
    bool holdsSound(const QByteArray& dump) const;

    QList<VoiceRow> rows(const VoiceQuery& query, int offset, int limit) const;
    // Pages read by key: the `limit` rows just after (or just before) `edge`
    // in the query's order, in that order. A page costs the same wherever it
    // lies, since the index is entered at the edge rather than counted to it.
    QList<VoiceRow> rowsAfter(const VoiceQuery& query, const VoiceRow& edge, int limit) const;
    QList<VoiceRow> rowsBefore(const VoiceQuery& query, const VoiceRow& edge, int limit) const;
    // The `limit` rows that end `fromEnd` rows before the query's last, in
    // the query's order: the end of a long list is read from its end.
    QList<VoiceRow> rowsFromEnd(const VoiceQuery& query, int fromEnd, int limit) const;
    // How many voices the query holds.
    int count(const VoiceQuery& query) const;
    // The last row of every `pageRows` of the query, in order (its sort key
    // and id alone): with them any page is read by key, however far down.
    QList<VoiceRow> pageEnds(const VoiceQuery& query, int pageRows) const;
    // Every voice of the query in its order, one at a time as the database
    // reads them, none kept: a listing of any size in little memory.
    void forEachRow(const VoiceQuery& query, const std::function<void(const VoiceRow&)>& each) const;
    // The same for the voices' dumps alone.
    void forEachDump(const VoiceQuery& query, const std::function<void(const QByteArray&)>& each) const;
    std::optional<VoiceRow> row(qint64 id) const;
    QList<qint64> ids(const VoiceQuery& query) const;
    QByteArray dump(qint64 id) const;
    int count() const;
    // The content key of every voice kept, in the order of the keys.
    void forEachContentKey(const std::function<void(const QByteArray&)>& each) const;

    // Stops the statement this collection's connection is running, from any
    // thread: it fails with CollectionError. Nothing when none runs.
    void interrupt() const;
    // Asked often while any statement of this connection runs, on the thread
    // that runs it: once it says true, the statement fails with
    // CollectionError. Unlike interrupt(), a stop asked between two
    // statements holds for the next one too.
    void stopWhen(std::function<bool()> stopped);

    // Reads every page of the file: what is damaged, or nothing for a sound
    // file. Opening does not, so that a large collection opens at once.
    std::optional<QString> check() const;

    void rename(qint64 id, const QString& name);
    void setTags(qint64 id, const QString& tags);
    // Throws CollectionError for a rating outside 0 to 5.
    void setRating(qint64 id, int rating);
    void setFavourite(qint64 id, bool favourite);
    void setHidden(const QList<qint64>& ids, bool hidden);

    // Lineage: the parents a voice was grown from, in order, and the voices
    // (not removed) grown from one, in the order they were added.
    QList<VoiceParent> parents(qint64 id) const;
    QList<qint64> children(qint64 id) const;
    // Gives a voice that has none its parents (true); one that has them keeps its own.
    bool addParentsIfNone(qint64 id, const QList<VoiceParent>& parents);
    // Parents given by their dumps and names: each one the collection holds
    // is the first voice of its sound, under that voice's name; another is
    // its name alone.
    QList<VoiceParent> parentsBySound(const std::vector<QByteArray>& dumps, const QStringList& names) const;

    // Every voice kept (hidden ones too), in the order of adding, with its
    // dump, one at a time as read; and every parent of every voice, each with
    // the sound of its child and, where the parent is kept, its own.
    void forEachVoiceWithDump(const std::function<void(const VoiceRow&, const QByteArray&)>& each) const;
    void forEachParent(
        const std::function<void(const QByteArray& childKey, const VoiceParent&, const QByteArray& parentKey)>& each) const;
    // The first voice kept with this sound (its content key: the data nibbles).
    std::optional<qint64> voiceWithKey(const QByteArray& key) const;

    // What the keyboard holds: one bank's newest is kept, the one before it goes.
    void rememberOnKeyboard(const KeyboardBank& bank);
    QList<KeyboardBank> keyboardBanks() const;

    // Removal hides voices until purge, so that it can be undone.
    void remove(const QList<qint64>& ids);
    void restore(const QList<qint64>& ids);
    void purgeRemoved();

    // Sets, by name (any case). makeSet throws CollectionError for a name in
    // use or a voice the collection does not hold.
    QList<VoiceSet> sets() const;
    std::optional<VoiceSet> set(const QString& name) const;
    qint64 makeSet(const QString& name, const std::array<std::optional<qint64>, VoiceSet::kSlots>& voices);
    void renameSet(qint64 id, const QString& name);
    qint64 duplicateSet(qint64 id, const QString& name);
    // Removal hides a set until it is restored or purged, as with voices.
    void removeSet(qint64 id);
    void restoreSet(qint64 id);
    // The id of a voice the collection holds with the same sound, if any.
    std::optional<qint64> voiceWithSound(const QByteArray& dump) const;

    // Sound features (see voice_sounds.cpp). How many sounds the voices hold
    // that have not been heard yet (or were heard an older way).
    int soundsNotHeard() const;
    // Hears up to `limit` of those and keeps what they sound like, in one
    // transaction; how many it heard (0: none left). With `walked`, a pass
    // walks the sounds in key order from where it left off (nothing: from
    // the start), so that each pick reads only what it picks and a whole
    // pass costs no more than the collection's size; without it, each pick
    // looks again from the start.
    int hearSounds(int limit, std::optional<QByteArray>* walked = nullptr);
    // What a voice sounds like, once heard.
    std::optional<synth::SoundFeatures> features(qint64 id) const;
    // The voices nearest to `to` by sound, nearest first, `except` left out,
    // and hidden voices too unless `withHidden`.
    struct Similar {
        VoiceRow row;
        double distance;
    };
    QList<Similar> similar(const synth::SoundFeatures& to, int limit, std::optional<qint64> except = {},
                           bool withHidden = false) const;
    // Reads what similar() searches now rather than at its first call (once
    // the sounds are heard, say), unless nothing changed since it was read.
    void readHeardSounds() const { heardSounds(); }

    // The other voices that hold the same sound as one of `keep`.
    QList<qint64> copiesOf(const QList<qint64>& keep) const;
    // Every voice that holds the same sound as one added before it.
    QList<qint64> laterCopies() const;

private:
    struct Connection;

    std::optional<CollectionProblem> openForReading();
    void insertParents(qint64 id, const QList<VoiceParent>& parents);
    // A statement prepared on its first use and kept for the next; finish() it after reading.
    QSqlQuery& reused(const QString& sql) const;
    QSqlQuery prepared(const QString& sql) const;
    void setRemoved(const QList<qint64>& ids, bool removed);
    void setSearchable(qint64 id, const std::optional<QString>& name, const std::optional<QString>& tags);
    qint64 insertVoice(const NewVoice& voice);
    void indexAddedSince(qint64 firstId);
    void listNewTrigrams();
    void askStoppedWhileRunning();
    PlannedQuery planned(const VoiceQuery& typed) const;
    QString indexMatchFor(const QString& folded) const;
    int indexFinds(const QString& match, int atMost) const;
    std::vector<std::pair<double, QByteArray>> nearestSounds(const synth::SoundFeatures& to, std::size_t keep) const;
    struct HeardSound;
    const std::vector<HeardSound>& heardSounds() const;
    // Runs `change` in a savepoint of this name: all of it is kept, or none.
    void inSavepoint(const QString& name, const std::function<void()>& change);

    QString path_;
    std::chrono::milliseconds busyWait_;
    std::unique_ptr<Connection> connection_;
    std::atomic<void*> handle_{nullptr};  // SQLite's own, for interrupt() from another thread
    std::function<bool()> stopped_;  // see stopWhen()
    bool readOnly_ = false;
    // Within begin() and commit(): the first voice added, which the index has not taken up yet.
    bool inBatch_ = false;
    QString soundIndexSql_;  // how to build the index of sounds while it is aside
    std::optional<qint64> batchFirstId_;
    // Runs of three letters of voices added or renamed, to list for short searches.
    Trigrams unlistedTrigrams_;
    // What similar() searches, as the file held it when last read.
    mutable std::vector<HeardSound> heardSounds_;
    mutable std::optional<std::pair<qint64, qint64>> soundsReadAt_;  // data_version and this connection's changes
};

struct VoiceCollection::HeardSound {
    std::array<std::uint8_t, 64> key;  // the data nibbles, slots 7 to 70
    synth::SoundFeatures features;
};

// The user's own category of a voice: NAME of a word "category:NAME" in its
// tags (tags are words split by blanks or commas), in lower case.
std::optional<QString> userCategory(const QString& tags);

// The default collection file: collection.sqlite in the editor's data folder.
QString defaultCollectionPath();

}  // namespace velmora
