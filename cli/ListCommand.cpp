// ls: a directory of the player, for people (aligned columns, names made safe for the terminal)
// or for scripts (names only, or JSON).

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "Commands.h"
#include "ControlSession.h"
#include "ListingFormat.h"
#include "SafeText.h"
#include "files/DirectoryCache.h"

namespace plyr {

namespace {
// The FAT directory attribute bit of a volume label. An entry that carries it names the volume and
// is no file, so readListing shows it as the label and not among the entries.
constexpr int16_t kVolumeLabelAttribute = 0x08;

// Filled in by the command-line parser, which keeps references to these fields, so the object has
// to live until parsing is over.
struct ListOptions {
  MemoryOption memory;
  std::string dir;
  bool json = false;
  bool namesOnly = false;
  bool human = false;
  bool positions = false;
};

// One entry of the control's listing, at its place (the position reorder takes).
struct PlacedEntry {
  // The index in the control's own listing, counted before the label and the dot entries are
  // dropped. The shown numbers can therefore have gaps: with the label at 0, the first file shows
  // 1.
  int32_t position;
  ListedEntry entry;
};

// A copy of all that the three printers need, taken from the control before any output starts.
struct Listing {
  std::string label;  // the volume label, when the directory holds it
  std::vector<PlacedEntry> entries;
  uint32_t freeSpace = 0;
  uint32_t totalSpace = 0;
  bool mayBeCut = false;
};

bool isDotEntry(const ListedEntry& e) { return e.shortName == "." || e.shortName == ".."; }

// The label as the volume keeps it, eleven characters: the name part padded to eight, then the
// extension, without the blanks at the end.
std::string labelText(const std::string& shortName) {
  // Splits at the last dot. "AB.C" becomes "AB", six blanks and "C"; "MY_MUSIC.01" becomes
  // "MY_MUSIC01".
  const size_t dot = shortName.rfind('.');
  std::string label = shortName;
  if (dot != std::string::npos) {
    std::string name = shortName.substr(0, dot);
    // The maximum keeps resize from shortening a name part that is already longer than eight.
    name.resize(std::max<size_t>(name.size(), 8), ' ');
    label = name + shortName.substr(dot + 1);
  }
  // For a text of blanks alone the search gives npos, and npos + 1 wraps to 0, so the whole label
  // is erased.
  label.erase(label.find_last_not_of(' ') + 1);
  return label;
}

// Reads the directory the control listed last, so runList must have had a successful list(path)
// before this. The index i has to mean the same entry for entry() and for fileAttributes().
Listing readListing(ControlSession& session, const MemoryOption& memory, bool subdirectory) {
  PlayerListing listing(session.control(), memory.selected());
  Listing result;
  std::vector<ListedEntry> shown;
  const int32_t count = listing.count();
  for (int32_t i = 0; i < count; ++i) {
    ListedEntry entry = listing.entry(i);
    const int16_t attribute = session.control().fileAttributes(memory.selected(), i);
    // Copied before the filter below and before the move: the label takes room in the control's
    // listing too, so it has to count towards the limit.
    shown.push_back(entry);
    if (attribute & kVolumeLabelAttribute)
      result.label = labelText(entry.shortName);
    else if (!isDotEntry(entry))
      result.entries.push_back({i, std::move(entry)});
  }
  result.freeSpace = listing.freeSpace();
  result.totalSpace = listing.totalSpace();
  result.mayBeCut = plyr::mayBeCut(directoryEntriesUsed(shown, subdirectory));
  return result;
}

// 1536 bytes give "1.5K" for people and "1536" otherwise.
std::string sizeText(uint64_t bytes, bool human) {
  return human ? humanSize(bytes) : std::to_string(bytes);
}

void printLong(const Listing& listing, const ListOptions& list) {
  if (!listing.label.empty())
    std::printf("Volume label: %s\n", terminalSafe(listing.label).c_str());
  for (const PlacedEntry& placed : listing.entries) {
    const ListedEntry& e = placed.entry;
    if (list.positions) std::printf("%4d  ", placed.position);
    const std::string size = e.directory ? "<DIR>" : sizeText(e.size, list.human);
    // Twelve columns hold the longest 8.3 name (8 + 1 + 3). The long name comes last because its
    // width varies and nothing has to line up after it.
    std::printf("%s %12s  %-12s  %s\n", shownDate(e).c_str(), size.c_str(),
                terminalSafe(e.shortName).c_str(), terminalSafe(e.name()).c_str());
  }
}

void printNames(const Listing& listing, const ListOptions& list) {
  for (const PlacedEntry& placed : listing.entries) {
    if (list.positions) std::printf("%d ", placed.position);
    std::printf("%s\n", terminalSafe(placed.entry.name()).c_str());
  }
}

// Writes the object by hand. Texts go through jsonString and not terminalSafe, so that a script
// gets the name itself and not a form altered for display.
void printJson(const Listing& listing, const ListOptions& list, const std::string& dir) {
  std::printf("{\"memory\": %s, \"directory\": %s, \"label\": %s,\n \"entries\": [",
              list.memory.card ? "\"card\"" : "\"internal\"", jsonString(dir).c_str(),
              listing.label.empty() ? "null" : jsonString(listing.label).c_str());
  // The first entry is preceded by a line break alone and the later ones by a comma too, so there
  // is no trailing comma and an empty directory gives "[]".
  const char* separator = "\n";
  for (const PlacedEntry& placed : listing.entries) {
    const ListedEntry& e = placed.entry;
    const std::string date = isoDate(e);
    std::printf(
        "%s  {\"position\": %d, \"name\": %s, \"shortName\": %s, \"size\": %u, \"directory\": %s, "
        "\"date\": %s}",
        separator, placed.position, jsonString(e.name()).c_str(), jsonString(e.shortName).c_str(),
        e.size, e.directory ? "true" : "false", date.empty() ? "null" : jsonString(date).c_str());
    separator = ",\n";
  }
  std::printf("],\n \"count\": %zu, \"free\": %u, \"total\": %u, \"mayBeCut\": %s}\n",
              listing.entries.size(), listing.freeSpace, listing.totalSpace,
              listing.mayBeCut ? "true" : "false");
}

// Opens the memory, checks the path, has the control list it, copies the result and only then
// prints. A failure on the way thus leaves no half-written listing or JSON on stdout.
int runList(const ControlOptions& options, const ListOptions& list) {
  ControlSession session(options);
  if (!session.open(list.memory)) return 1;
  const PlayerPath path = PlayerPath::parse(list.dir);
  const bool root = path.isRoot();
  const std::string dir = path.text();
  // Made safe for the messages only; printJson gets the plain dir and does its own escaping.
  const std::string where = terminalSafe(dir) + " in " + list.memory.name();
  // A path that is no directory is named before the player is asked to change into it.
  switch (DirectoryCache(session.control(), list.memory.selected()).state(path)) {
    case DirectoryCache::State::missing:
      return session.fail("no directory " + where);
    case DirectoryCache::State::notDirectory:
      return session.fail(where + " is a file, not a directory");
    // An unreadable state proves nothing about the path, so the listing is still tried and its own
    // failure reported below.
    case DirectoryCache::State::unreadable:
    case DirectoryCache::State::present:
      break;
  }
  // This PlayerListing is gone after the condition; the listing stays with the control, where
  // readListing picks it up through an object of its own.
  if (!PlayerListing(session.control(), list.memory.selected()).list(path))
    return session.fail("unable to list " + where);
  // A FAT root directory has no "." and ".." entries, so only other directories count them.
  const Listing listing = readListing(session, list.memory, !root);
  if (list.json)
    printJson(listing, list, dir);
  else if (list.namesOnly)
    printNames(listing, list);
  else
    printLong(listing, list);
  // Redirected stdout is buffered while stderr is not; without the flush the summary could appear
  // ahead of the listing.
  std::fflush(stdout);
  if (!list.json && !list.namesOnly)
    std::fprintf(stderr, "%zu %s, %s%s free of %s\n", listing.entries.size(),
                 listing.entries.size() == 1 ? "entry" : "entries",
                 sizeText(listing.freeSpace, list.human).c_str(), list.human ? "" : " bytes",
                 sizeText(listing.totalSpace, list.human).c_str());
  // Goes to stderr in every output mode, and the exit code stays 0: a listing that may be cut is
  // still a result.
  if (listing.mayBeCut)
    std::fprintf(stderr,
                 "plyr: the listing shows %zu entries and may be cut: the control lists at most "
                 "%d directory entries, and a long name takes several\n",
                 listing.entries.size(), kListingEntryLimit);
  return 0;
}
}  // namespace

// The callback holds a share of the options, which keeps them alive after this function returns.
// The app's options and exitCode are captured by reference, so both must outlive the parsing.
void addListCommand(CLI::App& app, ControlOptions& options, int& exitCode) {
  auto list = std::make_shared<ListOptions>();
  CLI::App* ls = app.add_subcommand("ls", "List a directory of the internal memory or the card");
  // -h is for human sizes, as in ls.
  ls->set_help_flag("--help", "Print this help message and exit");
  list->memory.addTo(*ls);
  ls->add_option("DIR", list->dir, "Directory on the player, e.g. /MUSIC (default: the root)");
  auto* json = ls->add_flag("--json", list->json,
                            "One JSON object: the entries with name, shortName, size, directory, "
                            "date (null when invalid) and position");
  auto* names = ls->add_flag("-1", list->namesOnly, "Names only, one a line");
  // Giving both flags is a parse error, so the order of the tests in runList decides nothing for
  // the user.
  json->excludes(names);
  ls->add_flag("-h,--human-readable", list->human, "Sizes as 1.5K, 2.3M");
  ls->add_flag("--positions", list->positions, "Show each entry's place, as reorder takes it");
  ls->callback([&options, &exitCode, list] { exitCode = runList(options, *list); });
}

}  // namespace plyr
