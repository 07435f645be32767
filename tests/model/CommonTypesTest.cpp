/*
 * Tests the shared model types: grids indexed first by column and then by row, with each column's
 * cells stored side by side; grids left empty after being resized to zero or moved from; and
 * colour values that pack red into the lowest byte.
 */
#include "model/CommonTypes.h"

#include <gtest/gtest.h>

namespace {

TEST(Grid, IndexedByColumnThenRowWithContiguousColumns) {
  TDoubleArray grid;
  EXPECT_TRUE(grid.Empty());
  grid.SetLength(3, 2);  // 3 columns (width), 2 rows (height)
  EXPECT_EQ(grid.Width(), 3);
  EXPECT_EQ(grid.Height(), 2);
  for (int x = 0; x < 3; ++x)
    for (int y = 0; y < 2; ++y) EXPECT_EQ(grid[x][y], 0.0);
  grid[2][1] = 7;
  // Two neighbouring rows of column 2 sit one double apart, so grid[x] yields a whole column.
  EXPECT_EQ(&grid[2][1], &grid[2][0] + 1);  // a column's rows lie side by side
  EXPECT_EQ(grid[2][1], 7);
  EXPECT_TRUE(grid.Contains(2, 1));
  // Contains takes column then row: (1, 2) fails because row 2 is past the height of 2.
  EXPECT_FALSE(grid.Contains(1, 2));

  grid.SetLength(0, 0);
  EXPECT_TRUE(grid.Empty());
  EXPECT_EQ(grid.Width(), 0);
}

TEST(Grid, AGridMovedFromIsEmptyAndTheTargetTakesItsCells) {
  TBooleanArray source(4, 3);
  source[3][2] = true;
  TBooleanArray moved(std::move(source));
  EXPECT_EQ(source.Width(), 0);  // NOLINT(bugprone-use-after-move): that is the point
  EXPECT_EQ(source.Height(), 0);
  EXPECT_TRUE(source.Empty());
  EXPECT_TRUE(moved[3][2]);

  TBooleanArray assigned(2, 2);
  assigned = std::move(moved);
  EXPECT_EQ(moved.Width(), 0);  // NOLINT(bugprone-use-after-move)
  EXPECT_EQ(moved.Height(), 0);
  EXPECT_EQ(assigned.Width(), 4);
  EXPECT_TRUE(assigned[3][2]);
}

TEST(Color, ChannelsSitRedLowest) {
  const TColor c = RGB(0x12, 0x34, 0x56);
  // 0x12, 0x34, 0x56 pack as 0x563412, so green is bits 8 to 15 and blue bits 16 to 23.
  EXPECT_EQ(c, 0x563412u);
  EXPECT_EQ(GetRValue(c), 0x12);
  EXPECT_EQ(GetGValue(c), 0x34);
  EXPECT_EQ(GetBValue(0x01563412), 0x56);  // bit 24 is no colour
}

}  // namespace
