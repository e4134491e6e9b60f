/*
 * Keeps the main screen's button board as one constant table and serves it three ways: whole, by
 * key and by cell. Drawing and click lookup read the same rows, so moving a button means editing
 * its row alone. The lookups return pointers into the table, which stay valid for the whole run.
 */
#include "ui/layout.h"

#include <algorithm>
#include <iterator>

#include "ui/keys.h"
#include "ui/screen.h"

namespace velk {
namespace {

using G = MainGroup;

// Row order matters, since neighbouring boxes share frame lines: the kF1 box ends on row 16, where
// the kF2 box starts. A spot is stored apart from its box and may be narrower: the kF4 box reaches
// column 61, its spot stops at 58.
constexpr MainButton kButtons[] = {
    // key     spot rows  spot columns  group          box               fill label at  title
    {kF1, 15, 15, 7, 23, G::kArchiving, {14, 6, 16, 24}, 2, 15, 7, "CURRENT"},
    {kF2, 17, 17, 7, 23, G::kArchiving, {16, 6, 18, 24}, 2, 17, 7, ""},
    {kF3, 19, 19, 7, 23, G::kArchiving, {18, 6, 20, 24}, 2, 19, 7, ""},
    {kDel, 21, 21, 7, 23, G::kArchiving, {20, 6, 22, 24}, 2, 21, 7, ""},
    {kF7, 17, 17, 26, 42, G::kArchiving, {16, 25, 18, 39}, 4, 17, 26, ""},
    {kF5, 19, 19, 26, 42, G::kArchiving, {18, 25, 20, 42}, 4, 19, 26, ""},
    {kAltC, 17, 17, 43, 58, G::kArchiving, {16, 42, 18, 61}, 4, 17, 43, ""},
    {kAltD, 19, 19, 43, 58, G::kArchiving, {18, 42, 20, 61}, 4, 19, 43, ""},
    {kF6, 15, 15, 26, 42, G::kArchiving, {14, 25, 16, 61}, 4, 15, 26, ""},
    {kF4, 15, 15, 43, 58, G::kArchiving, {14, 42, 16, 61}, 4, 15, 43, ""},
    {kAltV, 22, 22, 26, 41, G::kViewing, {21, 25, 23, 42}, 1, 22, 26, ""},
    {kF8, 22, 22, 42, 57, G::kViewing, {21, 42, 23, 61}, 1, 22, 43, ""},
    {kEsc, 24, 24, 7, 10, G::kQuit, {23, 6, 25, 11}, 3, 24, 7, "", 0},
    {kAlt1, 15, 15, 63, 67, G::kConvert, {14, 62, 16, 68}, 5, 15, 63, ""},
    {kAlt2, 17, 17, 63, 67, G::kConvert, {16, 62, 18, 68}, 5, 17, 63, ""},
    {kAlt3, 19, 19, 63, 67, G::kConvert, {18, 62, 20, 68}, 5, 19, 63, ""},
    {kAlt4, 15, 15, 69, 73, G::kConvert, {14, 68, 16, 74}, 5, 15, 69, ""},
    {kAlt5, 17, 17, 69, 73, G::kConvert, {16, 68, 18, 74}, 5, 17, 69, ""},
    {kAlt6, 19, 19, 69, 73, G::kConvert, {18, 68, 20, 74}, 5, 19, 69, ""},
    {kAltP, 15, 19, 76, 79, G::kPrint, {14, 75, 20, 80}, 6, 15, 76, ""},
    {kAltS, 22, 22, 63, 72, G::kGifComments, {21, 62, 23, 73}, 1, 22, 63, "GIF"},
};

}  // namespace

std::span<const MainButton> MainButtons() { return kButtons; }

const MainButton* MainButtonFor(int key) {
  auto it = std::find_if(std::begin(kButtons), std::end(kButtons), [key](const MainButton& b) { return b.key == key; });
  return it == std::end(kButtons) ? nullptr : &*it;
}

// Both ends of a spot count: on row 17, column 42 gives kF7 and column 43 gives kAltC, while
// column 24 lies in no spot and gives nullptr.
const MainButton* MainButtonAt(int row, int column) {
  for (const MainButton& b : kButtons)
    if (row >= b.spotTop && row <= b.spotBottom && column >= b.spotLeft && column <= b.spotRight) return &b;
  return nullptr;
}

void DrawMainButton(const MainButton& b, const char* label) {
  DrawFilledBox(15, b.fill, b.box.top, b.box.left, b.box.bottom, b.box.right, b.title);
  // Comes after the box, whose fill would cover the label. A null label leaves the box bare.
  if (b.group != MainGroup::kPrint && label) DisplayBackground(b.labelRow, b.labelColumn, label, b.labelColour, b.fill, 0);
}

}  // namespace velk
