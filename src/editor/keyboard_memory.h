#pragma once

#include <functional>
#include <map>

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

#include "collection/voice_collection.h"

namespace velmora {

class CollectionFile;

// What the keyboard's five user banks hold, as far as this program knows:
// the keyboard cannot be asked, so every voice sent to a bank (a send, a
// set, a slot, Live) and every dump heard from it is kept in the collection
// with when and through which port. A voice the collection holds gives its
// name. As with the voices a run receives, nothing opens the collection for
// it during the run: what is not written through an open collection waits
// here until the run ends.
class KeyboardMemory : public QObject {
    Q_OBJECT

public:
    // `portName`: the name of the output (or, for a dump heard, the input) as it is now.
    KeyboardMemory(CollectionFile& file, std::function<QString()> outputName, std::function<QString()> inputName,
                   QObject* parent = nullptr);

    // A whole voice dump went to the keyboard ("sent", "live").
    void voiceSent(const QByteArray& dump, const QString& how);
    // A message heard from the keyboard: a whole voice dump is what its bank holds.
    void messageReceived(const QByteArray& message);

    // The banks known, in order: the collection's, with what waits here over them.
    QList<KeyboardBank> banks();
    // The run ends: what waits is written, opening the collection when `keep`
    // (the run's voices are kept) or when it is open already.
    void keepAtEnd(bool keep);

signals:
    void changed();

private:
    void remember(const QByteArray& dump, const QString& port, const QString& how);
    void writeWaiting(VoiceCollection& collection);
    VoiceCollection* openCollection() const;

    CollectionFile& file_;
    std::function<QString()> outputName_;
    std::function<QString()> inputName_;
    std::map<int, KeyboardBank> waiting_;  // by bank, newest only
};

}  // namespace velmora
