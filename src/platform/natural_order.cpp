#include "platform/natural_order.h"

#include <cstring>

namespace velk::platform {
namespace {

bool Digit(char c) { return c >= '0' && c <= '9'; }
unsigned char Fold(char c) {
  unsigned char u = static_cast<unsigned char>(c);
  return u >= 'A' && u <= 'Z' ? static_cast<unsigned char>(u + 32) : u;
}

// Compares without case, runs of digits by their value; a tie between equal numbers written
// differently ("007" and "7") goes to the one with fewer leading zeros.
int CompareFolded(std::string_view a, std::string_view b) {
  size_t i = 0, j = 0;
  int zeros = 0;
  while (i < a.size() && j < b.size()) {
    if (Digit(a[i]) && Digit(b[j])) {
      size_t si = i, sj = j;
      while (si < a.size() && a[si] == '0') ++si;
      while (sj < b.size() && b[sj] == '0') ++sj;
      size_t ei = si, ej = sj;
      while (ei < a.size() && Digit(a[ei])) ++ei;
      while (ej < b.size() && Digit(b[ej])) ++ej;
      if (ei - si != ej - sj) return ei - si < ej - sj ? -1 : 1;
      if (int c = a.substr(si, ei - si).compare(b.substr(sj, ej - sj))) return c < 0 ? -1 : 1;
      if (zeros == 0 && (si - i) != (sj - j)) zeros = (si - i) < (sj - j) ? -1 : 1;
      i = ei, j = ej;
      continue;
    }
    unsigned char x = Fold(a[i]), y = Fold(b[j]);
    if (x != y) return x < y ? -1 : 1;
    ++i, ++j;
  }
  if (i < a.size()) return 1;
  if (j < b.size()) return -1;
  return zeros;
}

}  // namespace

int NaturalCompare(std::string_view a, std::string_view b) {
  if (int c = CompareFolded(a, b)) return c;
  int c = a.compare(b);  // the same but for case: upper case first, as the bytes order them
  return c < 0 ? -1 : c > 0 ? 1 : 0;
}

}  // namespace velk::platform
