/*
 * Holds the --help paragraphs of render, collection, set and match as string constants, each
 * handed out by a function of its own. The functions return views of constants with static
 * storage, so a view stays valid for the whole run and can be stored in a ToolCommand. The ranges
 * and defaults written in these paragraphs are the ones the parsers check, so a change to a
 * parser's bounds needs the same change in the text.
 */
#include "heavy_command_help.h"

namespace velmora {
namespace {

// Its numbers are the ones parseRender checks: --note 0 to 127, --velocity 1 to 127 with 127 by
// default, --hold and --tail 0 to 30 with 1 by default, --rate 8000 to 192000 with 48000 by
// default, --stagger 0 to 10, and at most 32 notes counted over every --note and every word of
// --notes. "Replaced only once the whole file is written" is what render does by building the WAV
// in memory before replaceFile.
constexpr std::string_view kRenderHelp = R"(Usage: velmora-voice render [--hex] [FILE|-] --note N [--note N]... [--notes N,N,...]
                            [--stagger SECONDS] [--velocity V] [--hold SECONDS]
                            [--tail SECONDS] [--rate HZ] -o OUT.wav

render  Reads a voice dump as decode does (raw bytes, or with --hex one line
        of hex text) and plays it through the editor's preview synthesizer, a
        two-operator FM model of the keyboard's voice, not the keyboard's own
        chip. Writes a mono WAV file of 32-bit float samples: the note N (MIDI
        number, 0 to 127, 69 being A at 440 Hz) at velocity V (1 to 127,
        default 127) held for --hold seconds (default 1), then --tail seconds
        after note off (default 1), both 0 to 30, at --rate samples a second
        (8000 to 192000, default 48000). OUT.wav is replaced only once the
        whole file is written.

        A chord: give --note several times, or --notes with the numbers
        between commas (up to 32 notes in all). With --stagger (0 to 10
        seconds) each next note starts that much after the one before; all
        are held until --hold seconds after the last one starts. The
        synthesizer plays 8 notes at once: a ninth takes the place of the
        oldest, which fades out first. An operator above half the rate is
        left out of the sound rather than played at another pitch.
)";

// Spells out each collection subcommand's usage line and then one paragraph for all of them, so a
// new subcommand needs both a usage line and its words in the paragraph. --db FILE is taken by
// every subcommand listed. The same collection file and its "hear" step are what match draws its
// starting voices from.
constexpr std::string_view kCollectionHelp =
    R"(Usage: velmora-voice collection import [--keep-broken] [--keep-copies] [--db FILE] PATH...
       velmora-voice collection list [--search TEXT] [--category NAME] [--json] [--db FILE]
       velmora-voice collection export [--search TEXT] [--category NAME] [--banks] [--db FILE] -o FILE
       velmora-voice collection export --bundle FILE [--db FILE]
       velmora-voice collection check [--db FILE]
       velmora-voice collection similar ID [--limit N] [--json] [--db FILE]
       velmora-voice collection hear [--db FILE]
       velmora-voice collection rate ID N [--db FILE]
       velmora-voice collection fav ID [--off] [--db FILE]
       velmora-voice collection hide ID [--off] [--db FILE]
       velmora-voice collection show ID [--json] [--db FILE]
       velmora-voice collection diff A B [--json] [--db FILE]
       velmora-voice collection keyboard [--json] [--db FILE]

collection  The editor's lasting voice collection (collection.sqlite in its
        data folder, or the file --db names; made on first use).
        import stores the voice dumps of .syx files and of every .syx file
        below a folder, all in one transaction; a file of many dumps gives a
        voice each. Other messages are skipped and counted, and broken dumps
        (wrong length, header or checksum) are reported by their place and
        not stored; --keep-broken stores those whose checksum alone is wrong.
        A voice the collection holds already (the same data nibbles) is not
        stored again, unless --keep-copies. list prints a voice a line (id, name, bank, origin, added), or
        with --json an array of objects that hold each voice's dump as
        "hex". export writes the voices as one multi-voice .syx file, each
        dump as stored; with --banks five voices go to banks 1 to 5. --search
        keeps the voices whose name, tags or file name hold TEXT, any case.
        list and export print and write each voice as they read it. check
        reads every page of the file (opening does not, so that a large
        collection opens at once) and says whether any is damaged (exit 1).
        Every voice is heard once by playing it (A4, half a second) for its
        sound features; similar prints the N (10) voices nearest to voice
        ID by sound, nearest first, with the distance (the features, each
        over the step a listener hears as clearly different, times in
        octaves, summed as squares under a root; see velmora-voice
        features). --category keeps the voices of one category: the user's
        tag "category:NAME", else the one heard (bass, lead, pad,
        strings-like, brass-like, organ, bell, pluck/piano-like,
        percussive, noise/effect). Voices not heard yet are heard first;
        hear hears them all now, saying how far it has come on the error
        stream, so that later searches start at once.
        rate gives voice ID a rating of 0 (none) to 5; fav stars it and hide
        hides it (--off takes either back). Hidden voices are out of list,
        export and every search until shown; the search word "hidden" finds
        them alone. Other search words: "fav", "rating>=N", "parent:ID" (the
        voices grown from voice ID) and "made:WAY" (mutate, morph, breeder,
        match). show prints a voice whole: its rating, star, whether it is
        hidden, how it was made, its parents and its children. diff prints a
        line for each parameter in which voices A and B differ: its readable
        name, A's value and B's. keyboard prints what each user bank of the
        keyboard was last sent from the editor (or heard to hold): the
        voice's name, when, through which output and how.
        export --bundle writes the whole collection (hidden voices too) as
        a bundle: JSON lines that keep each voice's name, tags, rating,
        star, hiding and lineage, and the sets. import takes a bundle as it
        takes a .syx file and restores all of it; a voice the collection
        holds already is not stored again, and a broken or newer bundle is
        refused with nothing stored.
)";

// A set is five voices of the collection held by reference, banks 1 to 5 in order; make takes the
// ids that collection list --json prints. It uses the same --db FILE as collection.
constexpr std::string_view kSetHelp =
    R"(Usage: velmora-voice set list [--json] [--db FILE]
       velmora-voice set show NAME [--json] [--db FILE]
       velmora-voice set make NAME ID1 ID2 ID3 ID4 ID5 [--db FILE]
       velmora-voice set export NAME -o FILE [--db FILE]
       velmora-voice set import FILE --name NAME [--db FILE]

set     Named sets of the keyboard's five user voices, kept in the collection
        (as collection does, on the editor's file or --db FILE). Each set
        holds five voices of the collection by reference, BANK 1 to 5. list
        prints a set a line (id, name, the five voice ids); show prints its
        banks and their voices. make names five voices by the ids that
        collection list --json prints. export writes the set as one .syx of
        five voice dumps, banks 1 to 5 in order, each with the bank byte and
        checksum of its bank and its data as stored. import reads a .syx of
        exactly five voice dumps: a voice the collection holds already (the
        same data nibbles) is taken from it, the others are stored, and the
        set is made of them. Names are compared in any case.
)";

// Its options and defaults are those parseMatch reads: --seconds 0.1 to 3600 with 20 by default,
// --seed any whole number with 1 by default, --top 1 to 50 with 5 by default, --lock a group
// (modulator, carrier, envelopes, global) or a control by either name. The printed line (rank,
// distance, name, hex), the JSON keys "name", "distance" and "hex", progress on the error stream
// and -o writing the best match are what runMatch does.
constexpr std::string_view kMatchHelp =
    R"(Usage: velmora-voice match TARGET [--note N] [--start S] [--length S] [--hold S]
                           [--seconds S] [--seed N] [--top K] [--lock GROUP|NAME]...
                           [--db FILE] [-o BEST.syx] [--json]

match   Finds the voices that sound nearest to a recorded note. TARGET is a
        WAV, FLAC or Ogg file (anything libsndfile reads, up to 8 channels,
        mixed to mono); --start and --length (seconds) pick a stretch of a
        longer one, of which at most 30 s are read. The note is taken from its
        first sound to its last (at most 4 s); its pitch is found (YIN) unless
        --note gives it (MIDI number, 69 being A at 440 Hz); its key-off is
        found where its level falls clearly faster than before, unless --hold
        gives it (seconds). Silence, under 50 ms of sound, no clear pitch
        without --note, samples that are not numbers, and what is not a plain
        file of sound (a folder, a FIFO, a device) are refused (exit 1).

        Each candidate is played through the preview synthesizer at the
        note, held as long, and compared with the target: the level in bands
        over time, a twelfth of an octave over 64 ms frames and a third of an
        octave over 8 ms frames, in decibels, once the two are set to the same
        loudness (each decibel that took adds 0.05). 0 is the same sound.
        The search starts from the voices of the collection heard nearest to
        the target (--db FILE, or the editor's own collection when there is
        one; velmora-voice collection hear hears a collection first) and from
        random voices, then climbs several of them at once, a control at a
        time and a few together, on every core, for --seconds (default 20).
        --seed (default 1) makes the same draws; the same seed on the same
        machine gives much the same answer. --lock keeps a parameter (by either of its names, as
        names prints them) or a group (modulator, carrier, envelopes, global)
        as the initial voice has it; the bank (BANK 1) and the unknown
        parameters are never changed.

        Prints the K (--top, default 5) best distinct candidates, nearest
        first, a line each: rank, distance, name and the voice dump as hex
        text; with --json an array of objects with "name", "distance" and
        "hex". -o writes the best as a .syx voice dump. Progress goes to
        standard error.
)";

}  // namespace

// Used by matchCommand as the help of the match entry.
std::string_view matchHelp()
{
    // A view of a constant with static storage: it never outlives the text it points to.
    return kMatchHelp;
}

std::string_view setHelp()
{
    return kSetHelp;
}

// Used by renderCommand as the help of the render entry.
std::string_view renderHelp()
{
    return kRenderHelp;
}

std::string_view collectionHelp()
{
    return kCollectionHelp;
}

}  // namespace velmora
