// A graphic file's header information; its type is decided by its name, or by its content when
// that is plainly another format.
#include "graphics/filetypes.h"

#include <cstdint>
#include <vector>

#include "graphics/job.h"
#include "kit/codec_table.h"
#include "kit/kitfile.h"
#include "platform/format.h"
#include "state/globals.h"

namespace velk {

namespace {

// The format's name in a sentence.
const char* Spoken(const kit::Codec& codec) {
  return codec.type == kJpg ? "JPEG" : codec.type == kTif ? "TIFF" : codec.label;
}

// The type a file named for `named` is read as: another of the table's when its first bytes are
// plainly that one's signature and not the named one's (a TGA, which has no signature, only when
// its own reader refuses the file).
int16_t TypeOfFile(const char* name, int16_t named) {
  const kit::Codec* own = kit::FindCodec(named);
  if (own == nullptr) return named;  // a name of no known type stays unknown
  std::vector<uint8_t> head;
  uint64_t size = 0;
  if (kit::ReadFileHead(name, 64, &head, &size) != kit::kOk) return named;
  const int16_t content = kit::TypeOfContent(head);
  if (content == kNoType || content == named) return named;
  if (own->signature && own->signature(head)) return named;
  kit::FileInfo probe;
  if (!own->signature && own->info(name, &probe) == kit::kOk) return named;
  return content;
}

}  // namespace

int GetImageInfo(PictureJob& job, const char* name, int16_t* type) {
  // The type comes from the name before the file is touched, so it holds even when reading fails;
  // a file that is plainly another format is then read as that one, said once a job.
  *type = kit::FileTypeOf(name);
  const int16_t content = TypeOfFile(name, *type);
  if (content != *type) {
    *type = content;
    if (!job.contentNoted) {
      const char* spoken = Spoken(kit::CodecOf(content));
      job.reporter->Info(Format("%s is a %s file; read as %s.", name, spoken, spoken), 1);
      job.contentNoted = true;
    }
  }
  const kit::Codec* codec = kit::FindCodec(*type);
  if (codec == nullptr) return kit::kUnknownType;

  kit::FileInfo info;
  int rc = codec->info(name, &info);
  if (rc != 0) return rc;  // the previous file's values stay
  // A size beyond the signed 16-bit fields is held as -1, which every allocation refuses; cut to
  // 16 bits, 70,000 would pass for 4,464.
  auto held = [](int v) { return v < INT16_MIN || v > INT16_MAX ? int16_t{-1} : static_cast<int16_t>(v); };
  job.info.iBitsPerPixel = static_cast<int16_t>(info.bpp);
  job.info.iLength = held(info.length);
  job.info.iWidth = held(info.width);
  job.infoRead = true;
  return 0;
}

int GetImageInfo(const char* name, int16_t* type) {
  PictureJob job(CurrentReporter());
  job.info = ImageInfo;
  int rc = GetImageInfo(job, name, type);
  ImageInfo = job.info;
  return rc;
}

}  // namespace velk
