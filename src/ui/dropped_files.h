#pragma once

#include <QStringList>

class QMimeData;

namespace velmora {

// The local files a drag carries, in its order; none for anything else.
QStringList localFiles(const QMimeData* mime);

}  // namespace velmora
