/*
 * Collects the local file paths from a drag's URLs in order, skipping other URLs; null or URL-less
 * data gives none.
 */
#include "dropped_files.h"

#include <QMimeData>
#include <QUrl>

namespace velmora {

QStringList localFiles(const QMimeData* mime)
{
    QStringList files;
    if (!mime || !mime->hasUrls())
        return files;
    for (const QUrl& url : mime->urls()) {
        if (url.isLocalFile())
            files << url.toLocalFile();
    }
    return files;
}

}  // namespace velmora
