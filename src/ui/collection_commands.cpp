// The main window and the lasting voice collection: its window, a voice from
// it on the panel or in a bank of the keyboard, and the voices of a run kept.

#include <QLabel>
#include <QPushButton>

#include "byte_views.h"
#include "collection/voice_collection.h"
#include "collection_window.h"
#include "core/pack.h"
#include "library/entry_send.h"
#include "library/hex_text.h"
#include "pss_form.h"

namespace velmora {
namespace {

bool isVoiceDump(const QByteArray& message)
{
    return message.size() == kDumpLength && static_cast<std::uint8_t>(message.front()) == kSysexStart &&
           static_cast<std::uint8_t>(message.at(1)) == kYamahaId &&
           static_cast<std::uint8_t>(message.at(2)) == kVoiceDumpId &&
           static_cast<std::uint8_t>(message.back()) == kSysexEnd;
}

}  // namespace

// Opened at its first use: the collection's file is read then, never at start-up.
void PSSForm::showCollection()
{
    if (!seams_.collectionPath) {
        setStatus(QStringLiteral(" No collection in this run"));
        return;
    }
    if (!collectionWindow_) {
        collectionWindow_ = new CollectionWindow(
            {.databasePath = *seams_.collectionPath, .showMessage = seams_.showMessage}, this);
        collectionWindow_->setWindowFlag(Qt::Window);
        connect(collectionWindow_, &CollectionWindow::decodeRequested, this, [this](const QByteArray& dump) {
            recordChange(QStringLiteral("Decode from the collection"), [this, dump] { decodeDump(dump); });
        });
        connect(collectionWindow_, &CollectionWindow::sendToBankRequested, this, &PSSForm::sendToBank);
        connect(collectionWindow_, &CollectionWindow::addFromPanelRequested, this, [this](const QString& name) {
            VoiceBuffer voice = voiceBuffer_;
            packVoice(panel_.snapshot(), voice);
            collectionWindow_->addVoice(asQBytes(dumpBytes(voice)), name, VoiceOrigin::kEdited);
        });
    }
    collectionWindow_->show();
    collectionWindow_->raise();
    collectionWindow_->activateWindow();
}

// As a click on a library entry decodes it, without an entry.
void PSSForm::decodeDump(const QByteArray& dump)
{
    stopComparing();
    decodeOntoPanel(BytesToHexText(asPlainBytes(dump)));
}

// The dump, renumbered for the bank already, then the bank's program, as Send SysEx sends an entry.
void PSSForm::sendToBank(const QByteArray& dump, int bank)
{
    setStatus(QStringLiteral(" Sending data..."));
    sendOwn(entrySend(BytesToHexText(asPlainBytes(dump)), bank - 1));
}

void PSSForm::noteRunVoice(const QByteArray& dump, const QString& name, const QString& origin)
{
    if (seams_.collectionPath && isVoiceDump(dump))
        runVoices_.push_back({dump, name, origin});
}

void PSSForm::keepRunVoices()
{
    if (runVoices_.empty() || !seams_.collectionPath || setupOptions_.keepVoices == 0) {
        runVoices_.clear();
        return;
    }
    if (collectionWindow_) {
        for (const RunVoice& voice : runVoices_)
            collectionWindow_->addVoice(voice.dump, voice.name, voice.origin);
    } else {
        VoiceCollection collection(seams_.collectionPath->isEmpty() ? defaultCollectionPath() : *seams_.collectionPath);
        if (collection.open())
            return;  // a file the collection refuses is left as it is; its window says why
        try {
            collection.begin();
            for (const RunVoice& voice : runVoices_)
                collection.add({voice.dump, voice.name, {voice.origin}});
            collection.commit();
        } catch (const CollectionError&) {
            collection.rollback();
            return;
        }
    }
    runVoices_.clear();
}

}  // namespace velmora
