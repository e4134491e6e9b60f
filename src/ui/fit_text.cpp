#include "ui/fit_text.h"

#include <cstdio>
#include <vector>

#include "platform/cp437.h"

namespace velk {
namespace {

constexpr std::string_view kCut = "...";
constexpr std::string_view kNameCut = "\u2026";  // …

size_t Columns(std::string_view text) { return TextColumns(text); }

// The characters of a text, each with the marks that combine with it, as (start, length, columns).
struct Piece {
  size_t start, length, columns;
};
std::vector<Piece> Pieces(std::string_view text) {
  std::vector<Piece> pieces;
  for (size_t at = 0; at < text.size();) {
    size_t start = at;
    int32_t code = platform::DecodeUtf8(text, &at);
    int columns = code < 0 ? 1 : platform::CharColumns(static_cast<char32_t>(code));
    if (columns == 0 && !pieces.empty()) {
      pieces.back().length = at - pieces.back().start;
      continue;
    }
    pieces.push_back({start, at - start, static_cast<size_t>(columns < 0 ? 1 : columns)});
  }
  return pieces;
}

// The longest start of `text` in at most `width` columns, and the longest end.
std::string Head(std::string_view text, size_t width) {
  size_t used = 0, end = 0;
  for (const Piece& p : Pieces(text)) {
    if (used + p.columns > width) break;
    used += p.columns;
    end = p.start + p.length;
  }
  return std::string(text.substr(0, end));
}
std::string Tail(std::string_view text, size_t width) {
  std::vector<Piece> pieces = Pieces(text);
  size_t used = 0, start = text.size();
  for (size_t i = pieces.size(); i-- > 0;) {
    if (used + pieces[i].columns > width) break;
    used += pieces[i].columns;
    start = pieces[i].start;
  }
  return std::string(text.substr(start));
}

// The middle of a word gone, its two ends kept.
std::string CutMiddle(std::string_view word, size_t width, std::string_view cut = kCut) {
  if (Columns(word) <= width) return std::string(word);
  size_t cutColumns = Columns(cut);
  if (width <= cutColumns) return Head(word, width);
  size_t keep = width - cutColumns, head = keep / 2, tail = keep - head;
  return Head(word, head) + std::string(cut) + Tail(word, tail);
}

std::vector<std::string_view> Split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  for (;;) {
    size_t end = text.find(separator, start);
    parts.push_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return parts;
}

// Keeps parts from both ends, alternately from the front and the back, with `separator` between
// them and the cut mark where the middle went; the last part is always kept. Empty when not even
// the cut mark and the last part fit.
std::string KeepEnds(const std::vector<std::string_view>& parts, char separator, size_t width) {
  size_t n = parts.size();
  auto join = [&](size_t front, size_t back) {  // parts [0, front) ... parts [n - back, n)
    std::string s;
    for (size_t i = 0; i < front; ++i) s += std::string(parts[i]) + separator;
    s += kCut;
    for (size_t i = n - back; i < n; ++i) s += separator + std::string(parts[i]);
    return s;
  };
  size_t front = 0, back = 1;
  if (Columns(join(front, back)) > width) return {};
  bool preferFront = true;
  while (front + back < n) {
    size_t f = front + (preferFront ? 1 : 0), b = back + (preferFront ? 0 : 1);
    if (Columns(join(f, b)) <= width) {
      front = f, back = b, preferFront = !preferFront;
      continue;
    }
    f = front + (preferFront ? 0 : 1), b = back + (preferFront ? 1 : 0);
    if (Columns(join(f, b)) > width) break;
    front = f, back = b;
  }
  return join(front, back);
}

}  // namespace

std::string ShortenPath(std::string_view path, size_t width) {
  if (Columns(path) <= width) return std::string(path);
  std::vector<std::string_view> parts = Split(path, '/');
  if (parts.size() > 2) {
    std::string kept = KeepEnds(parts, '/', width);
    if (!kept.empty()) return kept;
  }
  // Not even ".../last" fits: the last component alone, cut in its middle if it must be.
  std::string_view last = parts.back();
  if (parts.size() > 1 && Columns(last) + kCut.size() + 1 <= width) return std::string(kCut) + "/" + std::string(last);
  return CutMiddle(last, width);
}

std::string FitText(std::string_view text, size_t width) {
  size_t columns = Columns(text);
  if (columns <= width) return std::string(text);
  std::vector<std::string_view> words = Split(text, ' ');
  // The longest path in the text gives up what the text has too much.
  size_t longest = words.size();
  for (size_t i = 0; i < words.size(); ++i)
    if (words[i].find('/') != std::string_view::npos &&
        (longest == words.size() || Columns(words[i]) > Columns(words[longest])))
      longest = i;
  if (longest < words.size()) {
    size_t excess = columns - width;
    std::string_view word = words[longest];
    // A sentence's full stop or comma after the path stays with the sentence.
    size_t trail = 0;
    while (trail < word.size() && (word[word.size() - 1 - trail] == '.' || word[word.size() - 1 - trail] == ',' ||
                                   word[word.size() - 1 - trail] == ':'))
      ++trail;
    std::string_view path = word.substr(0, word.size() - trail);
    size_t pathColumns = Columns(path);
    if (pathColumns > excess + kCut.size() + 1) {
      std::string shorter = ShortenPath(path, pathColumns - excess);
      std::string result;
      for (size_t i = 0; i < words.size(); ++i) {
        if (i) result += ' ';
        result += i == longest ? shorter + std::string(word.substr(path.size())) : std::string(words[i]);
      }
      if (Columns(result) <= width) return result;
    }
  }
  if (words.size() > 2) {
    std::string kept = KeepEnds(words, ' ', width);
    if (!kept.empty()) return kept;
  }
  return CutMiddle(text, width);
}

std::string FitTitle(std::string_view title, size_t width) {
  std::string text = ShownName(title);
  if (Columns(text) <= width) return text;
  // The path is the last part of the title, from the word its first '/' is in.
  size_t slash = text.find('/');
  if (slash == std::string::npos) return FitText(text, width);
  size_t space = text.rfind(' ', slash);
  size_t start = space == std::string::npos ? 0 : space + 1;
  std::string words = text.substr(0, start);
  size_t wordColumns = Columns(words);
  if (wordColumns + 1 >= width) return CutMiddle(text, width);
  return words + ShortenPath(std::string_view(text).substr(start), width - wordColumns);
}

std::string ShownName(std::string_view name) {
  std::string out;
  out.reserve(name.size());
  char escape[16];
  for (size_t at = 0; at < name.size();) {
    size_t start = at;
    int32_t code = platform::DecodeUtf8(name, &at);
    if (code < 0) {  // not UTF-8: the byte itself, written out
      std::snprintf(escape, sizeof escape, "\\x%02X", static_cast<unsigned char>(name[start]));
      out += escape;
      continue;
    }
    bool invisible = (code >= 0x200B && code <= 0x200F) || (code >= 0x202A && code <= 0x202E) ||
                     (code >= 0x2066 && code <= 0x2069) || code == 0xFEFF || code == 0x2028 || code == 0x2029;
    if (code < 0x80 && platform::CharColumns(static_cast<char32_t>(code)) < 0) {
      std::snprintf(escape, sizeof escape, "\\x%02X", static_cast<unsigned>(code));
      out += escape;
    } else if (invisible || (code >= 0x80 && platform::CharColumns(static_cast<char32_t>(code)) < 0)) {
      std::snprintf(escape, sizeof escape, "\\u%04X", static_cast<unsigned>(code));
      out += escape;
    } else {
      out.append(name.substr(start, at - start));
    }
  }
  return out;
}

size_t TextColumns(std::string_view text) {
  size_t columns = 0;
  for (size_t at = 0; at < text.size();) {
    int32_t code = platform::DecodeUtf8(text, &at);
    int w = code < 0 ? 1 : platform::CharColumns(static_cast<char32_t>(code));
    columns += w < 0 ? 1 : static_cast<size_t>(w);
  }
  return columns;
}

std::string FitName(std::string_view name, size_t width) {
  std::string shown = ShownName(name);
  if (Columns(shown) <= width) return shown;
  // The extension stays when it is short and leaves room for a part of the name on each side.
  size_t dot = shown.rfind('.');
  std::string_view base = shown, extension;
  if (dot != std::string::npos && dot > 0 && shown.size() - dot <= 6 && Columns(std::string_view(shown).substr(dot)) + 4 <= width) {
    base = std::string_view(shown).substr(0, dot);
    extension = std::string_view(shown).substr(dot);
  }
  size_t room = width - Columns(extension);
  if (room <= 1) return Head(shown, width);
  // The start of a name tells more than its end: it keeps a column more.
  // The start of a name tells more than its end: it keeps a column more, and the end takes what
  // a wide character leaves of it.
  size_t keep = room - 1, head = keep / 2 + (keep >= 2 ? 1 : 0);
  std::string start = Head(base, head);
  return start + std::string(kNameCut) + Tail(base, keep - Columns(start)) + std::string(extension);
}

std::string PadColumns(const std::string& text, size_t width, bool rightAligned) {
  size_t columns = Columns(text);
  if (columns >= width) return text;
  std::string blanks(width - columns, ' ');
  return rightAligned ? blanks + text : text + blanks;
}

}  // namespace velk
