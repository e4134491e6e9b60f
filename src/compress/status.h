// What went wrong when the chunk layer read or wrote a stream.
#pragma once

namespace velk::codec {

enum class Status {
  kOk,
  kCannotOpen,    // the source cannot be opened
  kCannotCreate,  // the destination cannot be created
  kReadFailed,    // reading the source failed
  kWriteFailed,   // writing the destination failed (a full disk, say)
  kDamaged,       // the source is not a valid coded chunk or chunk stream
  kBadArgument,   // an empty chunk, an unknown file type, no working buffer
};

}  // namespace velk::codec
