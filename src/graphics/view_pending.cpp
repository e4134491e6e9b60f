// Viewing, converting and GIF comments are not built yet: until they are, their keys do nothing,
// as a key whose command is not present.
#include "graphics/commands.h"

namespace velk {

char szGifComments[2000] = {};
void ShowFile(const char*, const char*, double) {}
void CheckGifFlag() {}
void GifCommentCommand() {}

}  // namespace velk
