// List names: how a name found on disk is entered into a FileRecord, shown and found again.
//
// A folder's files, archives and directories are listed by their names as they are on disk: case,
// UTF-8 and length kept (FileRecord::sLongName holds the whole name; RecordFileName opens exactly
// that file), bytes that are not UTF-8 and control characters shown escaped (ui/fit_text.h
// ShownName), and names wider than the list's name column shortened in their middle with "…"
// (FitName). szName keeps the lower-case 12-character form the records have always had, for
// what compares it with an archive's entries. Archive entries of the archive format's own
// version store their names in lower case, and are shown so.
#pragma once

#include <string>

#include "state/globals.h"

namespace velk {

// The lower-case 12-character form of a name longer than 12 characters ("my holi~.jpg").
std::string ShortListName(const std::string& name);

// Fills sLongName (the name as on disk) and szName (its lower-case form, shortened to 12
// characters). The other fields are left as they are.
void SetRecordName(FileRecord& record, const std::string& onDisk);

// The name that opens the record's file: the name as on disk (sLongName), or szName for a record
// that has no other.
std::string RecordFileName(const FileRecord& record);

// ASCII lower case; other bytes are kept.
std::string LowerCase(const std::string& text);

}  // namespace velk
