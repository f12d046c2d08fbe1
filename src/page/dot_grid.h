#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace quorvadel::page {

// The ink of bit images on a sheet: one bit per cell of 1/720 by 1/720 inch, the finest step of
// every graphics command (1/60 to 1/720 inch across, the pins 1/60 to 1/720 inch apart), over
// the widest paper and the longest page. The printer puts a dot of a finer or odd step (a
// photo inkjet's 1/1440 inch, a raster's 8/3600 inch) in the cell nearest to it. A dot printed
// twice is one bit, so a sheet's dots take at most a fixed size, whatever the input. Only rows
// that hold a dot are stored: a 9-pin job at 1/72 inch inks one row in ten, and costs a tenth
// of a 720-dpi one.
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
  bool empty() const { return stored_rows_ == 0; }
  // The words of a row, cell c in bit c % 64 of word c / 64; null where no dot is.
  const Word* row(int index) const;
  // The rows from the first to the last one that may hold a dot, as [first, end).
  int first_row() const { return first_row_; }
  int end_row() const { return end_row_; }
  // One past the rightmost column with a dot, 0 when there is none.
  int end_column() const;
  // Every dot of `other`, moved `shift` (0 or more) columns right, added to these.
  void merge(const DotGrid& other, int shift);
  // No dot any more; the rows' memory stays at hand for the next dots.
  void clear();
  // How many cells hold a dot.
  std::size_t count() const;
  // The rows that take memory, kRowWords words each: at most kRows.
  std::size_t stored_rows() const { return stored_rows_; }

 private:
  using Slot = std::uint16_t;  // a row's place among the stored rows, plus one; 0: not stored
  static_assert(kRows < 0xFFFF);

  Word* row_to_write(int index);

  std::vector<Slot> slots_;  // by row, once a dot is set
  // The stored rows end to end, in the order they came: one block, so that a grid's memory
  // goes back whole when the grid goes, rather than as pieces among other grids' pieces.
  std::vector<Word> words_;
  std::size_t stored_rows_ = 0;
  int first_row_ = 0;
  int end_row_ = 0;
};

}  // namespace quorvadel::page
