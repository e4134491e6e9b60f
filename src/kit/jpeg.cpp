// JPEG through libjpeg-turbo: information, loading and saving.
#include <csetjmp>
#include <cstdio>
// jpeglib.h needs FILE and size_t declared first.
#include <jpeglib.h>
#include <jerror.h>

#include <cstdint>
#include <cstring>

#include "kit/codecs.h"
#include "platform/files.h"

namespace velk::kit {
namespace {

// The library's errors end in a jump back to the operation that called it; nothing is printed.
struct ErrorManager {
  jpeg_error_mgr pub;
  jmp_buf jump;
};

void ErrorExit(j_common_ptr cinfo) {
  auto* manager = reinterpret_cast<ErrorManager*>(cinfo->err);
  longjmp(manager->jump, 1);
}

void OutputMessage(j_common_ptr) {}

void InstallErrors(ErrorManager* manager) {
  jpeg_std_error(&manager->pub);
  manager->pub.error_exit = ErrorExit;
  manager->pub.output_message = OutputMessage;
}

// The kit's code for the library error that ended an operation.
int ErrorCode(j_common_ptr cinfo, int invalid) {
  return cinfo->err->msg_code == JERR_OUT_OF_MEMORY ? kNoMemory : invalid;
}

// Work memory that one decompression may take beyond the image itself.
constexpr long kMaxWorkMemory = 1L << 30;

}  // namespace

int jpeginfo(const char* name, FileInfo* info) {
  int fd = OpenRead(name);
  if (fd < 0) return kOpenError;
  FILE* file = fdopen(fd, "rb");
  if (!file) {
    CloseFile(fd);
    return kNoMemory;
  }
  jpeg_decompress_struct cinfo;
  ErrorManager errors;
  InstallErrors(&errors);
  cinfo.err = &errors.pub;
  if (setjmp(errors.jump)) {
    int code = ErrorCode(reinterpret_cast<j_common_ptr>(&cinfo), kBadJpeg);
    jpeg_destroy_decompress(&cinfo);
    std::fclose(file);
    return code;
  }
  jpeg_create_decompress(&cinfo);
  cinfo.mem->max_memory_to_use = kMaxWorkMemory;
  jpeg_stdio_src(&cinfo, file);
  jpeg_read_header(&cinfo, TRUE);
  info->width = static_cast<int>(cinfo.image_width);
  info->length = static_cast<int>(cinfo.image_height);
  info->bpp = cinfo.num_components == 1 ? 8 : 24;
  jpeg_destroy_decompress(&cinfo);
  std::fclose(file);
  return kOk;
}

}  // namespace velk::kit
