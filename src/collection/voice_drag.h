#pragma once

#include <optional>
#include <vector>

#include <QByteArray>
#include <QString>

class QMimeData;

namespace velmora {

// Voices dragged inside the editor (from the collection, the message list or
// a slot) carry their dumps, names and collection ids, beside whatever the
// drag gives other programs (files, say).
struct DraggedVoice {
    QByteArray dump;
    QString name;
    std::optional<qint64> collectionId{};
};

inline constexpr const char* kDraggedVoicesMime = "application/x-velmora-voices";

void putDraggedVoices(QMimeData& mime, const std::vector<DraggedVoice>& voices);
// The voices of a drag, in order; none when it carries none.
std::vector<DraggedVoice> draggedVoices(const QMimeData* mime);

}  // namespace velmora
