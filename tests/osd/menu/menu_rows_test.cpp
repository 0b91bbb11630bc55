// The menu rows on their own: the value column of every row both ways, ranges and masks, counter
// rows, and the menu state's open/close rules.
#include <gtest/gtest.h>

#include "osd/menu_rows.h"

namespace {

// Every option of every row with a value column: the value it gives goes back to the same option
// (or, for the two names of size 128, to the one the mask enables).
TEST(MenuRows, EveryOptionRoundTripsThroughItsValue) {
  for (int nRow = 0; nRow < MENU_ROW_COUNT; ++nRow) {
    const MenuRowInfo& info = kMenuRowTable[static_cast<size_t>(nRow)];
    if (info.kind != MenuValueKind::Index && info.kind != MenuValueKind::Table &&
        info.kind != MenuValueKind::SportSpeed && info.kind != MenuValueKind::CaptureType)
      continue;
    CMenuRows rows;
    if (nRow == MENU_ROW_STORAGE) rows.SetNameCount(nRow, 3);
    if (nRow == MENU_ROW_TEMPLATE) rows.SetItemRange(nRow, 0, 4, 0, MENU_ALL_OPTIONS);
    for (int nOption = 0; nOption < rows.OptionCount(nRow); ++nOption) {
      SCOPED_TRACE("row " + std::to_string(nRow) + " option " + std::to_string(nOption));
      ASSERT_TRUE(rows.SetItemRange(nRow, rows.Item(nRow).nFirstOption, rows.Item(nRow).nLastOption, nOption,
                                    MENU_ALL_OPTIONS));
      const int nValue = rows.GetItemValue(nRow);
      if (nValue == MENU_NO_VALUE) continue;  // past the value column
      CMenuRows other;
      if (nRow == MENU_ROW_STORAGE) other.SetNameCount(nRow, 3);
      if (nRow == MENU_ROW_TEMPLATE) other.SetItemRange(nRow, 0, 4, 0, MENU_ALL_OPTIONS);
      // The capture-mode row is filled with the capture type, and answers its bit.
      const int nFill =
          info.kind == MenuValueKind::CaptureType ? kMenuPositionType[static_cast<size_t>(nOption)] : nValue;
      ASSERT_TRUE(other.SetItemValue(nRow, nFill, 1u << nOption));
      EXPECT_EQ(other.Item(nRow).nCurrent, nOption);
      EXPECT_EQ(other.GetItemValue(nRow), nValue);
    }
  }
}

struct ValueCase {
  int nRow;
  std::vector<int> anValues;  // value of option 0, 1, ...
};

TEST(MenuRows, ValueColumns) {
  const ValueCase aCases[] = {
      {MENU_ROW_SELF_TIMER, {0, 1, 2}},
      {MENU_ROW_FLASH, {1, 0}},
      {MENU_ROW_WHITE_BALANCE, {1, 2, 16, 4, 8}},
      {MENU_ROW_EFFECT, {1, 2, 4, 8, 16}},
      {MENU_ROW_JPEG_QUALITY, {'A', 'K', 'U', 'Z'}},
      {MENU_ROW_PHOTO_SIZE, {4, 16, 64, 32, 128, 128, 512, 1024}},
      {MENU_ROW_PHOTO_FORMAT, {2, 1}},
      {MENU_ROW_FLICKER, {1, 2, 4}},
      {MENU_ROW_VIDEO_SIZE, {2, 8, 16, 32}},
      {MENU_ROW_VIDEO_FORMAT, {32, 4096, 16, 8}},
      {MENU_ROW_PANORAMA_SHOTS, {3, 4, 5, 6}},
      {MENU_ROW_SPORTS_COUNT, {3, 5, 7, 10}},
      {MENU_ROW_CAMERA, {1, 2, 3}},
      {MENU_ROW_POSITION_AGE, {0, 300000, 600000, 1800000}},
      {MENU_ROW_SPORTS_INTERVAL, {900, 600, 400}},
  };
  for (const ValueCase& c : aCases) {
    CMenuRows rows;
    // Rows that follow the profile get their whole range from the fill.
    rows.SetItemValue(c.nRow, c.anValues[0], MENU_ALL_OPTIONS);
    ASSERT_EQ(rows.OptionCount(c.nRow), static_cast<int>(c.anValues.size())) << "row " << c.nRow;
    for (size_t i = 0; i < c.anValues.size(); ++i) {
      rows.SetItemRange(c.nRow, rows.Item(c.nRow).nFirstOption, rows.Item(c.nRow).nLastOption,
                        static_cast<int>(i), MENU_ALL_OPTIONS);
      EXPECT_EQ(rows.GetItemValue(c.nRow), c.anValues[i]) << "row " << c.nRow << " option " << i;
    }
  }
}

TEST(MenuRows, OptionsOutsideTheRangeOrValueColumnGiveNoValue) {
  CMenuRows rows;
  // The range widened past the five white-balance values.
  ASSERT_TRUE(rows.SetItemRange(MENU_ROW_WHITE_BALANCE, 13010, 13017, 6, MENU_ALL_OPTIONS));
  EXPECT_EQ(rows.GetItemValue(MENU_ROW_WHITE_BALANCE), MENU_NO_VALUE);
  // A current option past the range.
  ASSERT_TRUE(rows.SetItemRange(MENU_ROW_FLASH, 13204, 13205, 2, MENU_ALL_OPTIONS));
  EXPECT_EQ(rows.GetItemValue(MENU_ROW_FLASH), MENU_NO_VALUE);
  // Hidden rows and rows without a value.
  rows.SetItemValue(MENU_ROW_DATE_STAMP, MENU_HIDE_ROW, MENU_KEEP_MASK);
  EXPECT_EQ(rows.Item(MENU_ROW_DATE_STAMP).nCurrent, -1);
  EXPECT_EQ(rows.GetItemValue(MENU_ROW_DATE_STAMP), MENU_NO_VALUE);
  EXPECT_EQ(rows.GetItemValue(MENU_ROW_PAGER), MENU_NO_VALUE);
  EXPECT_EQ(rows.GetItemValue(MENU_ROW_COUNT), MENU_NO_VALUE);
  EXPECT_EQ(rows.GetItemValue(-1), MENU_NO_VALUE);
}

TEST(MenuRows, SetItemValueRefusesValuesNoOptionHas) {
  CMenuRows rows;
  ASSERT_TRUE(rows.SetItemValue(MENU_ROW_WHITE_BALANCE, 16, MENU_KEEP_MASK));
  EXPECT_FALSE(rows.SetItemValue(MENU_ROW_WHITE_BALANCE, 3, MENU_KEEP_MASK));
  EXPECT_EQ(rows.GetItemValue(MENU_ROW_WHITE_BALANCE), 16);
  EXPECT_FALSE(rows.SetItemValue(MENU_ROW_SELF_TIMER, 3, MENU_KEEP_MASK));
  EXPECT_FALSE(rows.SetItemValue(MENU_ROW_COUNT, 0, MENU_KEEP_MASK));
  // A file number below 1 is not a number the counter row can show.
  EXPECT_FALSE(rows.SetItemValue(MENU_ROW_IMAGE_NUMBER, 0, MENU_KEEP_MASK));
}

TEST(MenuRows, SetItemRange) {
  CMenuRows rows;
  EXPECT_FALSE(rows.SetItemRange(MENU_ROW_COUNT, 1, 2, 0, MENU_ALL_OPTIONS));
  EXPECT_FALSE(rows.SetItemRange(MENU_ROW_SELF_TIMER, 13202, 13200, 0, MENU_ALL_OPTIONS));
  ASSERT_TRUE(rows.SetItemRange(MENU_ROW_SELF_TIMER, 13200, 13203, MENU_KEEP_CURRENT, MENU_ALL_OPTIONS));
  EXPECT_EQ(rows.Item(MENU_ROW_SELF_TIMER).dwMask, 0xF);
  EXPECT_EQ(rows.Item(MENU_ROW_SELF_TIMER).nCurrent, 0);
  ASSERT_TRUE(rows.SetItemRange(MENU_ROW_SELF_TIMER, 13200, 13203, 2, 0x5));
  EXPECT_EQ(rows.Item(MENU_ROW_SELF_TIMER).dwMask, 0x5);
  EXPECT_EQ(rows.Item(MENU_ROW_SELF_TIMER).nCurrent, 2);
}

TEST(MenuRows, RowsThatFollowTheProfileTakeTheirRangeAndMaskFromTheFill) {
  CMenuRows rows;
  // Built in with seven names; filled with all eight photo sizes.
  ASSERT_TRUE(rows.SetItemValue(MENU_ROW_PHOTO_SIZE, 1024, 0xD5));
  EXPECT_EQ(rows.Item(MENU_ROW_PHOTO_SIZE).nFirstOption, 13208);
  EXPECT_EQ(rows.Item(MENU_ROW_PHOTO_SIZE).nLastOption, 13215);
  EXPECT_EQ(rows.Item(MENU_ROW_PHOTO_SIZE).dwMask, 0xD5);
  EXPECT_EQ(rows.Item(MENU_ROW_PHOTO_SIZE).nCurrent, 7);
  // Size 128 has two names: the one the mask offers is chosen.
  ASSERT_TRUE(rows.SetItemValue(MENU_ROW_PHOTO_SIZE, 128, 1u << 5));
  EXPECT_EQ(rows.Item(MENU_ROW_PHOTO_SIZE).nCurrent, 5);
  ASSERT_TRUE(rows.SetItemValue(MENU_ROW_PHOTO_SIZE, 128, 1u << 4));
  EXPECT_EQ(rows.Item(MENU_ROW_PHOTO_SIZE).nCurrent, 4);
  // Contact pictures have their own size names.
  ASSERT_TRUE(rows.SetItemValue(MENU_ROW_CONTACT_SIZE, 16, MENU_KEEP_MASK));
  EXPECT_EQ(rows.Item(MENU_ROW_CONTACT_SIZE).nFirstOption, 13236);
  EXPECT_EQ(rows.Item(MENU_ROW_CONTACT_SIZE).nCurrent, 1);
}

TEST(MenuRows, CaptureModeRowIsFilledWithTheTypeAndAnswersItsBit) {
  CMenuRows rows;
  const struct {
    int nType;
    int nPosition;
  } aCases[] = {{0, 0}, {1, 1}, {4, 2}, {3, 3}, {2, 4}, {5, 5}, {7, 6}, {6, 7}, {8, 8}, {9, 9}};
  for (const auto& c : aCases) {
    ASSERT_TRUE(rows.SetItemValue(MENU_ROW_CAPTURE_MODE, c.nType, 0x3FF)) << c.nType;
    EXPECT_EQ(rows.Item(MENU_ROW_CAPTURE_MODE).nCurrent, c.nPosition) << c.nType;
    EXPECT_EQ(rows.GetItemValue(MENU_ROW_CAPTURE_MODE), 1 << c.nPosition) << c.nType;
  }
  EXPECT_FALSE(rows.SetItemValue(MENU_ROW_CAPTURE_MODE, 10, MENU_KEEP_MASK));
}

TEST(MenuRows, CounterRowsKeepTheirNumberUnlessTheSecondOptionIsChosen) {
  CMenuRows rows;
  ASSERT_TRUE(rows.SetItemValue(MENU_ROW_IMAGE_NUMBER, 57, MENU_KEEP_MASK));
  EXPECT_EQ(rows.GetItemValue(MENU_ROW_IMAGE_NUMBER), 57);
  ASSERT_TRUE(rows.ConfirmOption(MENU_ROW_IMAGE_NUMBER, 0));
  EXPECT_EQ(rows.GetItemValue(MENU_ROW_IMAGE_NUMBER), 57);
  ASSERT_TRUE(rows.ConfirmOption(MENU_ROW_IMAGE_NUMBER, 1));
  EXPECT_EQ(rows.GetItemValue(MENU_ROW_IMAGE_NUMBER), 1);
  EXPECT_EQ(rows.Item(MENU_ROW_IMAGE_NUMBER).nCurrent, 0);
}

TEST(MenuRows, ConfirmOptionTakesOnlyEnabledOptionsInTheRange) {
  CMenuRows rows;
  ASSERT_TRUE(rows.SetItemValue(MENU_ROW_FLICKER, 2, 0x6));
  EXPECT_FALSE(rows.ConfirmOption(MENU_ROW_FLICKER, 0));  // automatic, not offered
  EXPECT_FALSE(rows.ConfirmOption(MENU_ROW_FLICKER, 3));
  EXPECT_FALSE(rows.ConfirmOption(MENU_ROW_FLICKER, -1));
  EXPECT_EQ(rows.GetItemValue(MENU_ROW_FLICKER), 2);
  ASSERT_TRUE(rows.ConfirmOption(MENU_ROW_FLICKER, 2));
  EXPECT_EQ(rows.GetItemValue(MENU_ROW_FLICKER), 4);
}

TEST(MenuRows, AdjustmentRowAnswersTheFocusedBarsLevel) {
  CMenuRows rows;
  ASSERT_TRUE(rows.SetAdjustLevel(0, 1));
  ASSERT_TRUE(rows.SetAdjustLevel(3, 4));
  EXPECT_FALSE(rows.SetAdjustLevel(2, 5));
  EXPECT_FALSE(rows.SetAdjustLevel(4, 0));
  EXPECT_EQ(rows.GetItemValue(MENU_ROW_ADJUST), 1);
  rows.SetAdjustFocus(3);
  EXPECT_EQ(rows.GetItemValue(MENU_ROW_ADJUST), 4);
  rows.SetAdjustFocus(7);  // no such bar: the focus stays
  EXPECT_EQ(rows.AdjustFocus(), 3);
}

}  // namespace
