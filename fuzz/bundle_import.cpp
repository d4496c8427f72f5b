// Restoring a bundle into a collection: whatever the file holds, the import
// either refuses it and stores nothing, or stores what it counts, and never
// stores a sound twice.

#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include <QCoreApplication>

#include "collection/voice_bundle.h"
#include "collection/voice_collection.h"
#include "fuzz_target.h"

namespace {

using velmora::fuzz::requireThat;

// Qt loads its SQLite driver as a plugin, which needs an application object.
void ensureApplication()
{
    static int argc = 1;
    static char name[] = "bundle_import_fuzz";
    static char* argv[] = {name, nullptr};
    static QCoreApplication application(argc, argv);
}

const std::filesystem::path& inputFile()
{
    static const std::filesystem::path file =
        std::filesystem::temp_directory_path() / ("velmora-bundle-fuzz-" + std::to_string(::getpid()));
    return file;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    ensureApplication();
    {
        std::ofstream out(inputFile(), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
        requireThat(!out.fail(), "the input file is written");
    }
    velmora::VoiceCollection collection(QStringLiteral(":memory:"));
    requireThat(!collection.open().has_value(), "a collection in memory opens");
    const velmora::BundleImport report =
        velmora::importBundle(collection, QString::fromStdString(inputFile().string()));

    velmora::VoiceQuery all;
    all.hidden = velmora::VoiceQuery::Hidden::In;
    const int kept = collection.count(all);
    if (!report.refusal.isEmpty()) {
        requireThat(kept == 0 && collection.sets().isEmpty(), "a refused bundle stores nothing");
        requireThat(report.stored == 0, "a refused bundle counts nothing stored");
        return 0;
    }
    requireThat(report.stored == kept, "every voice counted as stored is in the collection");
    requireThat(report.stored + report.alreadyThere == report.voices, "every voice read is stored or held already");
    requireThat(collection.laterCopies().isEmpty(), "no sound is stored twice");
    requireThat(report.sets == collection.sets().size(), "every set counted is made");
    return 0;
}
