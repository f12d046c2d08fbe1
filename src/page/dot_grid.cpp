/*
 * Keeps dots as bits in 64-bit words, with memory only for rows that were written to. A slot leads
 * from a row number to the row's place in words_, and row_to_write() alone adds rows, so slots,
 * count and row bounds grow together. set() and merge() write through it, while end_column() and
 * count() walk the stored words in whatever order they came.
 */
#include "page/dot_grid.h"

#include <algorithm>
#include <array>
#include <bit>

namespace quorvadel::page {

namespace {

constexpr DotGrid::Word bit_of(int column) {
  return DotGrid::Word{1} << static_cast<unsigned>(column % DotGrid::kWordCells);
}

bool blank(const DotGrid::Word* first, const DotGrid::Word* end) {
  return std::all_of(first, end, [](DotGrid::Word w) { return w == 0; });
}

}  // namespace

void DotGrid::set(int column, int row) {
  if (column < 0 || column >= kColumns || row < 0 || row >= kRows) return;
  row_to_write(row)[column / kWordCells] |= bit_of(column);
}

// The index must be in range already. Adding a row can move words_, so a pointer from an earlier
// call may not outlast the next one. The third row stored gets slot 3 and begins at word 226.
DotGrid::Word* DotGrid::row_to_write(int index) {
  if (slots_.empty()) slots_.resize(kRows);
  Slot& slot = slots_[static_cast<std::size_t>(index)];
  if (slot == 0) {
    words_.resize(words_.size() + kRowWords);
    slot = static_cast<Slot>(++stored_rows_);
    // The first row sets the bound outright, since the resting 0 would win min().
    first_row_ = stored_rows_ == 1 ? index : std::min(first_row_, index);
    end_row_ = std::max(end_row_, index + 1);
  }
  return words_.data() + (slot - 1U) * std::size_t{kRowWords};
}

bool DotGrid::at(int column, int row) const {
  if (column < 0 || column >= kColumns) return false;
  const Word* words = this->row(row);
  return words && (words[column / kWordCells] & bit_of(column)) != 0;
}

const DotGrid::Word* DotGrid::row(int index) const {
  if (index < first_row_ || index >= end_row_) return nullptr;
  const Slot slot = slots_[static_cast<std::size_t>(index)];
  return slot == 0 ? nullptr : words_.data() + (slot - 1U) * std::size_t{kRowWords};
}

int DotGrid::end_column() const {
  int end = 0;
  for (std::size_t at = 0; at < words_.size(); at += kRowWords) {
    const Word* words = words_.data() + at;
    // Stops at words that cannot beat the end found so far. If bit 5 is the highest in word 1, 128
    // - 58 gives 70.
    for (int w = kRowWords - 1; (w + 1) * kWordCells > end; --w) {
      if (words[w] == 0) continue;
      end = std::max(end, (w + 1) * kWordCells - std::countl_zero(words[w]));
      break;
    }
  }
  return end;
}

// Row by row; with a shift of q words and r cells each word's cells go into two words, and a
// row whose dots all go past the edge is not stored.
void DotGrid::merge(const DotGrid& other, int shift) {
  const int words = shift / kWordCells;
  const auto cells = static_cast<unsigned>(shift % kWordCells);
  std::array<Word, kRowWords> moved{};
  for (int r = other.first_row_; r < other.end_row_; ++r) {
    const Word* from = other.row(r);
    if (!from) continue;
    moved.fill(0);
    for (int i = 0; i + words < kRowWords; ++i) {
      moved[static_cast<std::size_t>(i + words)] |= from[i] << cells;
      // Shifting a word by 64 is undefined, so a whole-word move skips the spill. With shift 70,
      // cell 60 spills into bit 2 of word 2, column 130.
      if (cells != 0 && i + words + 1 < kRowWords) {
        moved[static_cast<std::size_t>(i + words + 1)] |= from[i] >> (64U - cells);
      }
    }
    if (blank(moved.data(), moved.data() + kRowWords)) continue;
    Word* to = row_to_write(r);
    for (std::size_t i = 0; i < moved.size(); ++i) to[i] |= moved[i];
  }
}

void DotGrid::clear() {
  // Slots outside the bounds are 0 already, so only these need resetting.
  for (int r = first_row_; r < end_row_; ++r) slots_[static_cast<std::size_t>(r)] = 0;
  words_.clear();
  stored_rows_ = 0;
  first_row_ = end_row_ = 0;
}

std::size_t DotGrid::count() const {
  std::size_t dots = 0;
  for (const Word word : words_) dots += static_cast<std::size_t>(std::popcount(word));
  return dots;
}

}  // namespace quorvadel::page
