// The sheet's grid of bit-image dots: a dot kept in its cell up to the grid's edges and lost
// past them, dots merged with a shift and printed over each other, the grid cleared and used
// again, and its memory: only the rows that hold a dot are stored, never more than every row.
#include "page/dot_grid.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quorvadel::test {
namespace {

using page::DotGrid;
constexpr int kLastColumn = DotGrid::kColumns - 1;
constexpr int kLastRow = DotGrid::kRows - 1;

struct Cell {
  std::string name;
  int column;
  int row;
};

// The grid's corners, both sides of a word's edge, and its neighbours past each edge.
const std::vector<Cell> kInside{{"first cell", 0, 0},
                                {"last cell", kLastColumn, kLastRow},
                                {"last of a word", 63, 100},
                                {"first of a word", 64, 101},
                                {"last column, first row", kLastColumn, 0},
                                {"first column, last row", 0, kLastRow}};
const std::vector<Cell> kOutside{{"left of the grid", -1, 5},
                                 {"right of the grid", DotGrid::kColumns, 5},
                                 {"above the grid", 5, -1},
                                 {"below the grid", 5, DotGrid::kRows}};

TEST(DotGridTest, KeepsADotInItsCellUpToTheEdgesAndLosesItPastThem) {
  for (const Cell& cell : kInside) {
    SCOPED_TRACE(cell.name);
    DotGrid grid;
    grid.set(cell.column, cell.row);
    EXPECT_TRUE(grid.at(cell.column, cell.row));
    EXPECT_FALSE(grid.at(cell.column + 1, cell.row));
    EXPECT_FALSE(grid.at(cell.column - 1, cell.row));
    EXPECT_FALSE(grid.at(cell.column, cell.row + 1));
    EXPECT_EQ(grid.row(cell.row - 1), nullptr);
    EXPECT_EQ(grid.count(), 1U);
    EXPECT_EQ(grid.stored_rows(), 1U);
    EXPECT_EQ(grid.first_row(), cell.row);
    EXPECT_EQ(grid.end_row(), cell.row + 1);
    EXPECT_EQ(grid.end_column(), cell.column + 1);
  }
  for (const Cell& cell : kOutside) {
    SCOPED_TRACE(cell.name);
    DotGrid grid;
    grid.set(cell.column, cell.row);
    EXPECT_FALSE(grid.at(cell.column, cell.row));
    EXPECT_TRUE(grid.empty());
    EXPECT_EQ(grid.stored_rows(), 0U);
  }
}

TEST(DotGridTest, MergesDotsShiftedAcrossWordsAndLosesThosePastTheRightEdge) {
  struct Shift {
    int shift;
    int from;
    int to;  // -1: past the edge
  };
  for (const Shift& s : std::vector<Shift>{{0, 63, 63},
                                           {1, 63, 64},
                                           {64, 10, 74},
                                           {65, 63, 128},
                                           {1, kLastColumn, -1},
                                           {DotGrid::kColumns, 0, -1}}) {
    SCOPED_TRACE(std::to_string(s.from) + " moved " + std::to_string(s.shift));
    DotGrid line;
    line.set(s.from, 7);
    DotGrid sheet;
    sheet.set(s.from, 8);
    sheet.merge(line, s.shift);
    EXPECT_EQ(sheet.count(), s.to < 0 ? 1U : 2U);
    EXPECT_EQ(sheet.stored_rows(), s.to < 0 ? 1U : 2U);
    if (s.to >= 0) {
      EXPECT_TRUE(sheet.at(s.to, 7));
    }
    EXPECT_TRUE(sheet.at(s.from, 8));
  }
}

TEST(DotGridTest, ADotPrintedOverAnotherIsOneDot) {
  DotGrid line;
  line.set(200, 30);
  line.set(201, 30);
  DotGrid sheet;
  sheet.set(200, 30);
  sheet.merge(line, 0);
  sheet.merge(line, 0);
  EXPECT_EQ(sheet.count(), 2U);
  EXPECT_EQ(sheet.stored_rows(), 1U);
}

TEST(DotGridTest, ClearedHoldsNoDotAndTakesNewOnes) {
  DotGrid grid;
  grid.set(5, 500);
  grid.set(kLastColumn, kLastRow);
  grid.clear();
  EXPECT_TRUE(grid.empty());
  EXPECT_FALSE(grid.at(5, 500));
  EXPECT_EQ(grid.row(kLastRow), nullptr);
  EXPECT_EQ(grid.count(), 0U);
  EXPECT_EQ(grid.end_column(), 0);
  grid.set(6, 40);
  EXPECT_TRUE(grid.at(6, 40));
  EXPECT_FALSE(grid.at(5, 500));
  EXPECT_EQ(grid.count(), 1U);
  EXPECT_EQ(grid.first_row(), 40);
  EXPECT_EQ(grid.end_row(), 41);
}

// A 9-pin head's dots at 1/72 inch ink one row in ten: only those are stored.
TEST(DotGridTest, StoresOnlyTheRowsThatHoldDots) {
  DotGrid grid;
  for (int row = 0; row < DotGrid::kRows; row += 10) {
    for (int column = 0; column < DotGrid::kColumns; column += 10) grid.set(column, row);
  }
  EXPECT_EQ(grid.stored_rows(), static_cast<std::size_t>(DotGrid::kRows / 10));
  EXPECT_TRUE(grid.at(0, 10));
  EXPECT_FALSE(grid.at(0, 11));
}

// The worst input for the memory: a dot in every row, printed again and again.
TEST(DotGridTest, ADotInEveryRowStoresEachRowOnce) {
  DotGrid grid;
  for (int pass = 0; pass < 3; ++pass) {
    for (int row = 0; row < DotGrid::kRows; ++row) grid.set((row + pass) % 1000, row);
  }
  DotGrid line;
  for (int row = 0; row < DotGrid::kRows; ++row) line.set(kLastColumn, row);
  grid.merge(line, 0);
  EXPECT_EQ(grid.stored_rows(), static_cast<std::size_t>(DotGrid::kRows));
  EXPECT_EQ(grid.count(), 4U * DotGrid::kRows);
}

}  // namespace
}  // namespace quorvadel::test
