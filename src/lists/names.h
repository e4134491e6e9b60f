// List names: how a name found on disk is entered into a FileRecord and found again.
//
// Lists show names in lower case within 12 columns. A longer name (Linux allows them) is shown
// shortened to 12 columns with a '~' as the visible mark, keeping its extension where it has a short
// one ("my holiday photo.jpg" shows as "my holi~.jpg"); the whole name, lower case like every list
// name, is kept in FileRecord::sLongName (SortFiles orders by it), and RecordFileName gives the name
// to open the file by (paths are looked up ignoring case).
#pragma once

#include <string>

#include "state/globals.h"

namespace velk {

// The shortened form of a name longer than 12 characters (lower case, exactly 12 characters).
std::string ShortListName(const std::string& name);

// Fills szName (lower case, shortened where needed) and sLongName (the whole name in lower case when
// it was shortened, else empty). The other fields are left as they are.
void SetRecordName(FileRecord& record, const std::string& onDisk);

// The name that opens the record's file: sLongName when the name was shortened, else szName.
std::string RecordFileName(const FileRecord& record);

// ASCII lower case, as the lists show names; other bytes are kept.
std::string LowerCase(const std::string& text);

}  // namespace velk
