#include "page/dot_grid.h"

#include <algorithm>
#include <bit>

namespace quorvadel::page {

namespace {

constexpr DotGrid::Word bit_of(int column) {
  return DotGrid::Word{1} << static_cast<unsigned>(column % DotGrid::kWordCells);
}

}  // namespace

void DotGrid::set(int column, int row) {
  if (column < 0 || column >= kColumns || row < 0 || row >= kRows) return;
  row_to_write(row)[column / kWordCells] |= bit_of(column);
}

DotGrid::Word* DotGrid::row_to_write(int index) {
  const auto band = static_cast<std::size_t>(index / kBandRows);
  if (bands_.size() <= band) bands_.resize(band + 1);
  std::vector<Word>& cells = bands_[band];
  if (cells.empty() && !spare_.empty()) {
    cells.swap(spare_.back());
    spare_.pop_back();
  }
  if (cells.empty()) cells.resize(kBandWords);
  return cells.data() + static_cast<std::size_t>(index % kBandRows) * kRowWords;
}

bool DotGrid::at(int column, int row) const {
  if (column < 0 || column >= kColumns) return false;
  const Word* words = this->row(row);
  return words && (words[column / kWordCells] & bit_of(column)) != 0;
}

const DotGrid::Word* DotGrid::row(int index) const {
  if (index < 0) return nullptr;
  const auto band = static_cast<std::size_t>(index / kBandRows);
  if (band >= bands_.size() || bands_[band].empty()) return nullptr;
  return bands_[band].data() + static_cast<std::size_t>(index % kBandRows) * kRowWords;
}

int DotGrid::first_row() const {
  const auto made =
      std::find_if(bands_.begin(), bands_.end(), [](const auto& b) { return !b.empty(); });
  return static_cast<int>(made - bands_.begin()) * kBandRows;
}

int DotGrid::end_row() const { return static_cast<int>(bands_.size()) * kBandRows; }

int DotGrid::end_column() const {
  int end = 0;
  for (int r = first_row(); r < end_row(); ++r) {
    const Word* words = row(r);
    if (!words) continue;
    for (int w = kRowWords - 1; (w + 1) * kWordCells > end; --w) {
      if (words[w] == 0) continue;
      end = std::max(end, (w + 1) * kWordCells - std::countl_zero(words[w]));
      break;
    }
  }
  return end;
}

// Band by band, as a band is only made where a dot is; with a shift of q words and r cells
// each word's cells go into two words.
void DotGrid::merge(const DotGrid& other, int shift) {
  const int words = shift / kWordCells;
  const auto cells = static_cast<unsigned>(shift % kWordCells);
  for (std::size_t band = 0; band < other.bands_.size(); ++band) {
    const std::vector<Word>& from = other.bands_[band];
    if (from.empty()) continue;
    Word* to = row_to_write(static_cast<int>(band) * kBandRows);
    if (shift == 0) {
      for (std::size_t i = 0; i < kBandWords; ++i) to[i] |= from[i];
      continue;
    }
    for (std::size_t row = 0; row < kBandWords; row += kRowWords) {
      for (int i = 0; i + words < kRowWords; ++i) {
        const Word word = from[row + static_cast<std::size_t>(i)];
        to[row + static_cast<std::size_t>(i + words)] |= word << cells;
        if (cells != 0 && i + words + 1 < kRowWords) {
          to[row + static_cast<std::size_t>(i + words + 1)] |= word >> (64U - cells);
        }
      }
    }
  }
}

void DotGrid::clear() {
  for (std::vector<Word>& band : bands_) {
    if (band.empty()) continue;
    std::fill(band.begin(), band.end(), 0);
    spare_.emplace_back().swap(band);
  }
  bands_.clear();
}

std::size_t DotGrid::count() const {
  std::size_t dots = 0;
  for (const std::vector<Word>& band : bands_) {
    for (const Word word : band) dots += static_cast<std::size_t>(std::popcount(word));
  }
  return dots;
}

}  // namespace quorvadel::page
