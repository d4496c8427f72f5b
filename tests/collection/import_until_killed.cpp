// Imports a folder into a collection and, after a given number of files,
// says "importing" on standard output and waits, inside the import's
// transaction, for the test to kill it.

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include <QCoreApplication>

#include "collection/collection_import.h"
#include "collection/voice_collection.h"

int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    if (argc != 4) {
        std::fprintf(stderr, "usage: import_until_killed COLLECTION FOLDER FILES\n");
        return 2;
    }
    velmora::VoiceCollection collection(QString::fromLocal8Bit(argv[1]));
    if (const auto problem = collection.open()) {
        std::fprintf(stderr, "%s\n", qPrintable(problem->text));
        return 1;
    }
    const int stopAfter = std::atoi(argv[3]);
    velmora::importVoices(collection, {QString::fromLocal8Bit(argv[2])}, {}, [stopAfter](int done, int) {
        if (done < stopAfter)
            return;
        std::puts("importing");
        std::fflush(stdout);
        for (;;)
            ::pause();
    });
    std::fprintf(stderr, "the folder has fewer files than asked for\n");
    return 1;
}
