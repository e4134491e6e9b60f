// The bit writer and reader of the coded stream: one continuous run of bits, each byte filled from
// its most significant bit down.
#include "compress/huffman.h"

namespace velk {

void write_bit(BitWriter& writer, int bit) {
  if (bit) writer.byte = static_cast<uint8_t>(writer.byte | (1u << writer.position));
  if (--writer.position < 0) {
    writer.out[writer.count++] = writer.byte;
    writer.byte = 0;
    writer.position = 7;
  }
}

void write_8bits(BitWriter& writer, int value) {
  for (int k = 7; k >= 0; --k) write_bit(writer, (value >> k) & 1);
}

void FlushBits(BitWriter& writer) {
  if (writer.position == 7) return;
  writer.out[writer.count++] = writer.byte;
  writer.byte = 0;
  writer.position = 7;
}

int read_bit(BitReader& reader) {
  if (reader.position < 0) {
    if (reader.next < reader.size) {
      reader.byte = reader.data[reader.next++];
    } else {
      reader.byte = 0;
      reader.overrun = true;
    }
    reader.position = 7;
  }
  int bit = (reader.byte >> reader.position) & 1;
  --reader.position;
  return bit ? 128 : 0;
}

int read_8bits(BitReader& reader) {
  int value = 0;
  for (int k = 0; k < 8; ++k) value = (value << 1) | (read_bit(reader) ? 1 : 0);
  return value;
}

}  // namespace velk
