/*
 * Packs dragged voices into a drag's data under the editor's own format and reads them back, so
 * putDraggedVoices and draggedVoices must agree on one layout: a 32-bit count, then each voice's
 * dump, name and collection id, with 0 written for no id.
 */
#include "voice_drag.h"

#include <QDataStream>
#include <QIODevice>
#include <QMimeData>

namespace velmora {

void putDraggedVoices(QMimeData& mime, const std::vector<DraggedVoice>& voices)
{
    QByteArray data;
    QDataStream out(&data, QIODevice::WriteOnly);
    out << static_cast<qint32>(voices.size());
    for (const DraggedVoice& voice : voices)
        out << voice.dump << voice.name << voice.collectionId.value_or(0);
    mime.setData(QString::fromLatin1(kDraggedVoicesMime), data);
}

std::vector<DraggedVoice> draggedVoices(const QMimeData* mime)
{
    std::vector<DraggedVoice> voices;
    if (!mime || !mime->hasFormat(QString::fromLatin1(kDraggedVoicesMime)))
        return voices;
    QDataStream in(mime->data(QString::fromLatin1(kDraggedVoicesMime)));
    qint32 count = 0;
    in >> count;
    for (qint32 i = 0; i < count && in.status() == QDataStream::Ok; ++i) {
        DraggedVoice voice;
        qint64 id = 0;
        in >> voice.dump >> voice.name >> id;
        if (in.status() != QDataStream::Ok)
            break;
        // Only a positive id becomes a collection id, so a voice written without one (stored as 0)
        // reads back without one.
        if (id > 0)
            voice.collectionId = id;
        voices.push_back(std::move(voice));
    }
    return voices;
}

}  // namespace velmora
