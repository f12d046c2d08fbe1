#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace quorvadel::page {

// The ink of bit images on a sheet: one bit per cell of 1/720 by 1/720 inch, the finest step of
// every graphics command (1/60 to 1/720 inch across, the pins 1/60 to 1/720 inch apart), over
// the widest paper and the longest page. A dot printed twice is one bit, so a sheet's dots
// take at most a fixed size, whatever the input. Rows are kept in bands that are only made
// once a dot lands in them.
class DotGrid {
 public:
  using Word = std::uint64_t;
  static constexpr int kCellsPerInch = 720;
  static constexpr int kWordCells = 64;
  static constexpr int kRowWords = 113;  // 10 inches, to whole words: the widest paper
  static constexpr int kColumns = kRowWords * kWordCells;
  static constexpr int kRows = 22 * kCellsPerInch;  // the longest page

  // Outside the grid a dot is lost, as past the paper's edge.
  void set(int column, int row);
  bool at(int column, int row) const;
  bool empty() const { return bands_.empty(); }
  // The words of a row, cell c in bit c % 64 of word c / 64; null where no dot is.
  const Word* row(int index) const;
  // The rows from the first to the last one that may hold a dot, as [first, end).
  int first_row() const;
  int end_row() const;
  // One past the rightmost column with a dot, 0 when there is none.
  int end_column() const;
  // Every dot of `other`, moved `shift` (0 or more) columns right, added to these.
  void merge(const DotGrid& other, int shift);
  // No dot any more; the bands stay at hand for the next dots.
  void clear();
  // How many cells hold a dot.
  std::size_t count() const;

 private:
  static constexpr int kBandRows = 16;
  static constexpr std::size_t kBandWords = kBandRows * kRowWords;

  Word* row_to_write(int index);

  std::vector<std::vector<Word>> bands_;  // up to the last band with a dot
  std::vector<std::vector<Word>> spare_;  // blank bands that were cleared
};

}  // namespace quorvadel::page
