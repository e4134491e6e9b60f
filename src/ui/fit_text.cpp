#include "ui/fit_text.h"

#include <vector>

namespace velk {
namespace {

constexpr std::string_view kCut = "...";

// The middle of a word gone, its two ends kept.
std::string CutMiddle(std::string_view word, size_t width) {
  if (word.size() <= width) return std::string(word);
  if (width <= kCut.size()) return std::string(word.substr(0, width));
  size_t keep = width - kCut.size(), head = keep / 2, tail = keep - head;
  return std::string(word.substr(0, head)) + std::string(kCut) + std::string(word.substr(word.size() - tail));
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
  if (join(front, back).size() > width) return {};
  bool preferFront = true;
  while (front + back < n) {
    size_t f = front + (preferFront ? 1 : 0), b = back + (preferFront ? 0 : 1);
    if (join(f, b).size() <= width) {
      front = f, back = b, preferFront = !preferFront;
      continue;
    }
    f = front + (preferFront ? 0 : 1), b = back + (preferFront ? 1 : 0);
    if (join(f, b).size() > width) break;
    front = f, back = b;
  }
  return join(front, back);
}

}  // namespace

std::string ShortenPath(std::string_view path, size_t width) {
  if (path.size() <= width) return std::string(path);
  std::vector<std::string_view> parts = Split(path, '/');
  if (parts.size() > 2) {
    std::string kept = KeepEnds(parts, '/', width);
    if (!kept.empty()) return kept;
  }
  // Not even ".../last" fits: the last component alone, cut in its middle if it must be.
  std::string_view last = parts.back();
  if (parts.size() > 1 && last.size() + kCut.size() + 1 <= width) return std::string(kCut) + "/" + std::string(last);
  return CutMiddle(last, width);
}

std::string FitText(std::string_view text, size_t width) {
  if (text.size() <= width) return std::string(text);
  std::vector<std::string_view> words = Split(text, ' ');
  // The longest path in the text gives up what the text has too much.
  size_t longest = words.size();
  for (size_t i = 0; i < words.size(); ++i)
    if (words[i].find('/') != std::string_view::npos && (longest == words.size() || words[i].size() > words[longest].size()))
      longest = i;
  if (longest < words.size()) {
    size_t excess = text.size() - width;
    std::string_view word = words[longest];
    // A sentence's full stop or comma after the path stays with the sentence.
    size_t trail = 0;
    while (trail < word.size() && (word[word.size() - 1 - trail] == '.' || word[word.size() - 1 - trail] == ',' ||
                                   word[word.size() - 1 - trail] == ':'))
      ++trail;
    std::string_view path = word.substr(0, word.size() - trail);
    if (path.size() > excess + kCut.size() + 1) {
      std::string shorter = ShortenPath(path, path.size() - excess);
      std::string result;
      for (size_t i = 0; i < words.size(); ++i) {
        if (i) result += ' ';
        result += i == longest ? shorter + std::string(word.substr(path.size())) : std::string(words[i]);
      }
      if (result.size() <= width) return result;
    }
  }
  if (words.size() > 2) {
    std::string kept = KeepEnds(words, ' ', width);
    if (!kept.empty()) return kept;
  }
  return CutMiddle(text, width);
}

}  // namespace velk
