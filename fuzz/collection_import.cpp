// Importing files and folders into a collection: whatever the files hold,
// the import ends with a report whose counts agree with what the collection
// holds, and whose lines stay few however many broken dumps there are.

#include <filesystem>
#include <fstream>
#include <span>
#include <string>
#include <vector>

#include <unistd.h>

#include <QCoreApplication>

#include "collection/collection_import.h"
#include "collection/voice_collection.h"
#include "fuzz_target.h"

namespace {

namespace fs = std::filesystem;
using velmora::fuzz::requireThat;

// Qt loads its SQLite driver as a plugin, which needs an application object.
void ensureApplication()
{
    static int argc = 1;
    static char name[] = "collection_import_fuzz";
    static char* argv[] = {name, nullptr};
    static QCoreApplication application(argc, argv);
}

// A folder of this process's own, emptied for every input.
const fs::path& inputFolder()
{
    static const fs::path folder =
        fs::temp_directory_path() / ("velmora-import-fuzz-" + std::to_string(::getpid()));
    return folder;
}

// The files an input makes, by their place; the folder's import reads the
// two .syx files (one of them below a subfolder, in upper case) and passes the .txt over.
const std::array<fs::path, 3> kFileNames{"a.syx", "deeper/b.SYX", "notes.txt"};

std::vector<QString> writeFiles(std::span<const std::uint8_t> bytes)
{
    std::error_code ignored;
    fs::remove_all(inputFolder(), ignored);
    fs::create_directories(inputFolder() / "deeper");
    std::vector<QString> written;
    std::size_t file = 0;
    std::size_t start = 0;
    // 0xFF, a MIDI reset, splits the input into files.
    for (std::size_t at = 0; at <= bytes.size() && file < kFileNames.size(); ++at) {
        if (at < bytes.size() && bytes[at] != 0xFF)
            continue;
        const fs::path path = inputFolder() / kFileNames[file++];
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data() + start), static_cast<std::streamsize>(at - start));
        out.close();
        requireThat(!out.fail(), "an input file is written");
        written.push_back(QString::fromStdString(path.string()));
        start = at + 1;
    }
    return written;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    ensureApplication();
    const std::uint8_t how = data[0];
    const std::vector<QString> files = writeFiles({data + 1, size - 1});
    const velmora::ImportOptions options{.keepBroken = (how & 1) != 0, .keepCopies = (how & 2) != 0};
    QStringList paths;
    if ((how & 4) != 0)
        paths << QString::fromStdString(inputFolder().string());
    else
        for (const QString& file : files)
            paths << file;

    // A collection of its own for every input, in memory.
    velmora::VoiceCollection collection(QStringLiteral(":memory:"));
    requireThat(!collection.open().has_value(), "a collection in memory opens");
    const velmora::ImportReport report = velmora::importVoices(collection, paths, options);

    requireThat(report.failure.isEmpty(), "the import does not fail");
    requireThat(report.stored == collection.count(), "every voice counted as stored is in the collection");
    requireThat(report.broken.size() <= velmora::ImportReport::kListedBrokenDumps, "a few broken dumps are listed");
    requireThat(report.broken.size() <= report.brokenCount, "the listed broken dumps are among those counted");
    int byKind = 0;
    for (const int count : report.brokenByKind)
        byKind += count;
    requireThat(byKind == report.brokenCount, "every broken dump is counted under its kind");
    requireThat(report.lines().size() <= 4 + velmora::ImportReport::kListedBrokenDumps + report.unreadable.size(),
                "the report stays a few lines");
    requireThat(options.keepCopies || report.stored <= 1 || collection.laterCopies().isEmpty(),
                "without copies kept, no sound is stored twice");
    return 0;
}
