#pragma once

#include <functional>
#include <optional>
#include <vector>

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

namespace velmora {

class CollectionFile;

// A voice the run received or made at random, to be kept in the collection.
struct RunVoice {
    QByteArray dump;
    QString name;
    QString origin;
    QString originFile{};  // the file it was made from, when one was
    // A grown voice: how it was made, and its parents' dumps and names. A
    // parent the collection holds is linked to that voice; another keeps its name.
    QString made{};
    std::vector<QByteArray> parentDumps{};
    QStringList parentNames{};

    bool operator==(const RunVoice&) const = default;
};

// What a run keeps for the lasting voice collection: every voice dump it
// receives or makes at random, held until it is stored. A failed store keeps
// the voices and says why.
class CollectionLink : public QObject {
    Q_OBJECT

public:
    // `file`: the program's collection, not enabled for none at all.
    explicit CollectionLink(CollectionFile& file, QObject* parent = nullptr);

    bool enabled() const;
    // The file the collection is in.
    QString filePath() const;

    // Notes a message of the run; only whole voice dumps are kept.
    void noteRunVoice(const QByteArray& message, const QString& name, const QString& origin);
    const std::vector<RunVoice>& runVoices() const { return runVoices_; }

    // Stores one voice at once (a child kept from the breeder); why not, when it was not.
    std::optional<QString> store(const RunVoice& voice);

    // Stores the run's voices; with `keep` false they are let go unstored.
    // Nothing when all went well; else why, and the voices not stored stay.
    std::optional<QString> keepRunVoices(bool keep);

private:
    std::optional<QString> storeInFile(const std::vector<RunVoice>& voices);

    CollectionFile& file_;
    std::vector<RunVoice> runVoices_;
};

}  // namespace velmora
