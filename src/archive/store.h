// The archive store's operations on the current archive (szChosenArchiveFile and its directory
// CurrentArchive), shared by the main screen's commands and the command-line modes. Each reports
// its own failures through ErrorMessage and returns 0 on success, 1 on failure.
#pragma once

#include <string>

namespace velk {

struct EntryBuffers;

// Appends the file `name` of the current directory as a new entry; in move mode (non-zero) the
// file is deleted once it is in the archive. The directory is read again afterwards.
int AppendFileToArchive(const char* name, int moveMode);
// The same for a file anywhere, stored under `entryName` (no path; kept exactly in format 2).
// With CountSync::kWithNext (a batch of adds, never in move mode) the raised count is not synced
// on its own: the next add's sync of its data takes it along, and the caller syncs the archive once
// after the last add (SyncArchiveCount). A count still only ever reaches the disk after the entry
// it counts, so a reader never sees a half-written entry.
enum class CountSync { kNow, kWithNext };
int AppendFile(const char* source, const char* entryName, int moveMode, CountSync countSync = CountSync::kNow);
// While set, an add keeps a format-1.1 archive in that format and refuses a file that does not fit
// it (-a --format=1.1); else the first such file makes the archive a format-2 archive.
void SetKeepFormat11(bool keep);
bool KeepFormat11();
// Syncs the current archive after a batch of CountSync::kWithNext adds; 1 (reported) when the
// disk refused.
int SyncArchiveCount();

// Writes entry `index` of CurrentArchive into the current directory under its own name.
// `buffers`, when given, are kept from one entry to the next by a command extracting several.
int ExtractFileFromArchive(int index, EntryBuffers* buffers = nullptr);
// The same under another bare name of the current directory (viewing uses a temporary one).
int ExtractEntryAs(int index, const char* target, EntryBuffers* buffers = nullptr);

// True for a name that can be a file of the current directory and nothing else: not empty, not "."
// or "..", without '/' or '\'.
bool PlainFileName(const char* name);
// True for a name without control bytes (below 32, or 127), which the terminal of whoever lists
// the directory later would act on.
bool PrintableName(const char* name);

// Creates the empty 9-byte archive at `path` (which must not exist yet).
int CreateArchiveFile(const char* path);
// Creates it only when no file of that name exists: 0 when the archive exists afterwards, made now
// or by another command at the same moment.
int EnsureArchiveFile(const char* path);

// Rewrites the current archive without the entries whose names are marked in CurrentArchive, then
// reads its directory again. The new archive is made beside the old one and replaces it only once
// it is complete.
int DeleteMarkedEntries();

// Sets the description of entry `index` in the file and in CurrentArchive.
int SetDescription(int index, const char* text);

// Reads the current archive's directory again, so that a command works on the file as it is now;
// 1 (after the reader's message, with an empty directory) when the archive is no longer valid.
int RefreshDirectory();

// Entry names and other outside text as they may appear in a message: on the console of the
// command-line modes control bytes are shown as glyphs, never sent to the terminal.
std::string ShownName(const char* name);

}  // namespace velk
