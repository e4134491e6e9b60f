// The archive's compression: the Huffman file coder, the chunked compression of whole files and
// the zero-run pre-pass, with the file contracts the archive store relies on.
#pragma once

#include <cstdint>

namespace velk {

// Codes the first n bytes of CompressBuffer into `output` (created or emptied); 1 when coding paid
// (n is greater than the bytes of the bit stream), 0 when not, -1 when n is 0 or the file could not
// be written. CompressBuffer is only read.
int CompressFile(const char* output, uint16_t n);
// Decodes one coded stream file into `output`; 0 on success, -1 for a damaged stream (then
// `output` is not touched) or a failed read or write.
int DecompressFile(const char* input, const char* output);

// Writes the chunk stream of `source` to `destination`, cut into chunks of `chunkSize` bytes (the
// file type's, from the codec table; at most the size of CompressBuffer), drawing the progress row.
// Returns 0 on success, -1 when a file could not be read or written or chunkSize is 0.
int SplitCompress(const char* source, const char* destination, int16_t progressStart, uint16_t chunkSize);
// Writes the bytes a chunk stream describes; adds one to *progress for each chunk.
// Returns 0 on success, -1 for a damaged stream or a failed read or write; the destination then
// holds the chunks before the damage, and the caller must not keep it.
int UnsplitCompress(const char* source, const char* destination, int16_t* progress);

// The zero-run form and back; 0 on success, -1 on a failed read or write.
int RleFile(const char* source, const char* destination);
int UnRleFile(const char* source, const char* destination);

}  // namespace velk
