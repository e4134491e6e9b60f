/*
 * Turns a Status into a phrase that reads on from a file name, as velkcodec prints it: "velkcodec:
 * a.gif is damaged".
 */
#include "codec_files/codec_files.h"

namespace velk::codec {

const char* StatusText(Status status) {
  switch (status) {
    case Status::kOk: return "done";
    case Status::kCannotOpen: return "cannot be opened";
    case Status::kCannotCreate: return "cannot be created";
    case Status::kReadFailed: return "could not be read";
    case Status::kWriteFailed: return "could not be written (disk full?)";
    case Status::kDamaged: return "is damaged";
    case Status::kBadArgument: return "cannot be processed";
  }
  // Only a value outside the listed cases gets here.
  return "failed";
}

}  // namespace velk::codec
