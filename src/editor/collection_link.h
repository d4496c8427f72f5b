#pragma once

#include <functional>
#include <optional>
#include <vector>

#include <QByteArray>
#include <QObject>
#include <QString>

namespace velmora {

// A voice the run received or made at random, to be kept in the collection.
struct RunVoice {
    QByteArray dump;
    QString name;
    QString origin;

    bool operator==(const RunVoice&) const = default;
};

// What a run keeps for the lasting voice collection: every voice dump it
// receives or makes at random, held until it is stored. A failed store keeps
// the voices and says why.
class CollectionLink : public QObject {
    Q_OBJECT

public:
    // Stores one voice somewhere else (the collection's open window); false when it failed.
    using Store = std::function<bool(const RunVoice&)>;

    // `path`: the collection's file, empty for the user's own; none for no collection at all.
    explicit CollectionLink(std::optional<QString> path, QObject* parent = nullptr);

    bool enabled() const { return path_.has_value(); }
    // The file the collection is in.
    QString filePath() const;

    // Notes a message of the run; only whole voice dumps are kept.
    void noteRunVoice(const QByteArray& message, const QString& name, const QString& origin);
    const std::vector<RunVoice>& runVoices() const { return runVoices_; }

    // While set, voices are stored through `store` (the open window shows them at once).
    void storeThrough(Store store) { storeThrough_ = std::move(store); }

    // Stores the run's voices; with `keep` false they are let go unstored.
    // Nothing when all went well; else why, and the voices not stored stay.
    std::optional<QString> keepRunVoices(bool keep);

private:
    std::optional<QString> storeInFile();
    std::optional<QString> storeThroughWindow();

    std::optional<QString> path_;
    Store storeThrough_;
    std::vector<RunVoice> runVoices_;
};

}  // namespace velmora
