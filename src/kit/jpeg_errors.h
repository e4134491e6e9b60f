// libjpeg's errors routed back into the kit: a fatal error ends in a jump to the operation that
// called the library, nothing is printed, and warnings that mean pixels were lost or invented end
// a decompression like errors; so do too many scans, and a caller's call to stop. The loader and
// the preview's scaled decoder share it.
#pragma once

#include <atomic>
#include <csetjmp>
#include <cstdio>
// jpeglib.h needs FILE and size_t declared first.
#include <jpeglib.h>
#include <jerror.h>

#include "kit/decode_limits.h"
#include "kit/image.h"

namespace velk::kit::jpeg_errors {

struct ErrorManager {
  jpeg_error_mgr pub;
  jmp_buf jump;
  // Set by the caller: data that simply end (a file cut short) are read as far as they go, the
  // rest of the picture left as the library fills it; cutShort then says so.
  bool readCutShort = false;
  bool cutShort = false;
};

inline void ErrorExit(j_common_ptr cinfo) {
  auto* manager = reinterpret_cast<ErrorManager*>(cinfo->err);
  longjmp(manager->jump, 1);
}

inline void OutputMessage(j_common_ptr) {}

// Data that ended early or is corrupt: no partly decoded picture is reported as a success.
inline void StopOnLostPixels(j_common_ptr cinfo, int level) {
  if (level >= 0) return;  // trace messages
  auto* manager = reinterpret_cast<ErrorManager*>(cinfo->err);
  if (manager->cutShort) return;  // past the end only the library's own filling follows
  if (manager->readCutShort && cinfo->err->msg_code == JWRN_JPEG_EOF) {
    manager->cutShort = true;
    return;
  }
  switch (cinfo->err->msg_code) {
    case JWRN_JPEG_EOF:
    case JWRN_HIT_MARKER:
    case JWRN_HUFF_BAD_CODE:
    case JWRN_ARITH_BAD_CODE:
    case JWRN_MUST_RESYNC:
      ErrorExit(cinfo);
      break;
    default:
      cinfo->err->num_warnings++;
  }
}

// Watches a decompression as libjpeg goes (between rows, and between the rows of every scan while
// a progressive file is taken in): more than kMaxJpegScans scans, or a raised `cancel` flag, end
// it like an error; `cancelled` then tells which.
struct Progress {
  jpeg_progress_mgr pub{};
  const std::atomic<bool>* cancel = nullptr;
  bool cancelled = false;
};

inline void CheckProgress(j_common_ptr cinfo) {
  if (!cinfo->is_decompressor) return;
  auto* progress = reinterpret_cast<Progress*>(cinfo->progress);
  if (progress->cancel && progress->cancel->load(std::memory_order_relaxed)) {
    progress->cancelled = true;
  } else if (reinterpret_cast<j_decompress_ptr>(cinfo)->input_scan_number <= kMaxJpegScans) {
    return;
  }
  cinfo->err->msg_code = JERR_NOT_COMPILED;  // any code that is not a lack of memory
  ErrorExit(cinfo);
}

inline void WatchProgress(Progress* progress, jpeg_decompress_struct* cinfo,
                          const std::atomic<bool>* cancel = nullptr) {
  progress->pub.progress_monitor = CheckProgress;
  progress->cancel = cancel;
  cinfo->progress = &progress->pub;
}

// Routes the errors of a compressor or decompressor into `manager`. The caller sets the jump
// itself (setjmp cannot be called on its behalf) and ends a jump with Failed.
template <class Codec>
void RouteErrors(ErrorManager* manager, Codec* cinfo) {
  jpeg_std_error(&manager->pub);
  manager->pub.error_exit = ErrorExit;
  manager->pub.output_message = OutputMessage;
  cinfo->err = &manager->pub;
}

// After the jump: the kit's code for the library error that ended the operation (`invalid` unless
// it was a lack of memory), with the library's object destroyed.
template <class Codec>
int Failed(Codec* cinfo, int invalid) {
  auto* common = reinterpret_cast<j_common_ptr>(cinfo);
  int code = common->err->msg_code;
  jpeg_destroy(common);
  return code == JERR_OUT_OF_MEMORY || code == JERR_NO_BACKING_STORE ? kNoMemory : invalid;
}

}  // namespace velk::kit::jpeg_errors
