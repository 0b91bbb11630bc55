// CWStringArray and CPointerArray: the growth rule, element access and removal.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/pointer_array.h"
#include "base/wstring_array.h"

namespace {

TEST(ArrayGrowth, CapacityFollowsTheRule) {
  struct Step {
    int nNewSize;
    int nGrowBy;  // -1 keeps the grow-by
    int nExpectedCapacity;
  };
  // Each row runs on the array as the previous rows left it.
  const Step steps[] = {
      {1, -1, 4},                              // automatic: size 0 / 8 -> at least 4
      {4, -1, 4},                              // within the capacity
      {5, -1, 8},                              // max(5, 4 + 4)
      {40, -1, 40},                            // requested size wins over 8 + 4
      {41, -1, 45},                            // 40 / 8 = 5
      {16000, -1, 16000}, {16001, -1, 17024},  // 16000 / 8 = 2000, clamped to 1024
      {17100, 10, 17100},                      // fixed grow-by 10: max(17100, 17024 + 10)
      {17101, -1, 17110}, {0, 0, 0},           // size 0 frees everything
      {3, -1, 4},
  };
  CWStringArray strings;
  CPointerArray pointers;
  for (size_t i = 0; i < std::size(steps); ++i) {
    SCOPED_TRACE(i);
    strings.SetSize(steps[i].nNewSize, steps[i].nGrowBy);
    pointers.SetSize(steps[i].nNewSize, steps[i].nGrowBy);
    EXPECT_EQ(strings.GetSize(), steps[i].nNewSize);
    EXPECT_EQ(strings.GetCapacity(), steps[i].nExpectedCapacity);
    EXPECT_EQ(pointers.GetSize(), steps[i].nNewSize);
    EXPECT_EQ(pointers.GetCapacity(), steps[i].nExpectedCapacity);
  }
}

TEST(WStringArray, ShrinkingDropsStringsAndGrowingGivesEmptySlots) {
  CWStringArray array;
  for (int i = 0; i < 6; ++i) EXPECT_EQ(array.Add(CWString(std::u16string(1, u'a' + i).c_str())), i);
  array.SetSize(2);
  array.SetSize(6);  // within the capacity: the dropped strings must not come back
  EXPECT_EQ(array.GetAt(1), u"b");
  for (int i = 2; i < 6; ++i) EXPECT_TRUE(array.GetAt(i).IsEmpty()) << i;
}

TEST(WStringArray, SetAtGrowsAndBadIndexesAreHarmless) {
  CWStringArray array;
  array.SetAt(9, CWString(u"ten"));
  EXPECT_EQ(array.GetSize(), 10);
  EXPECT_EQ(array.GetAt(9), u"ten");
  EXPECT_TRUE(array.GetAt(0).IsEmpty());
  array.SetAt(-1, CWString(u"ignored"));
  EXPECT_EQ(array.GetSize(), 10);
  EXPECT_TRUE(array.GetAt(-1).IsEmpty());
  EXPECT_TRUE(array.GetAt(10).IsEmpty());
  CWString element = array.GetAt(9);
  element += u"!";
  EXPECT_EQ(array.GetAt(9), u"ten") << "GetAt hands out a copy";
  array.RemoveAll();
  EXPECT_EQ(array.GetSize(), 0);
  EXPECT_EQ(array.GetCapacity(), 0);
}

TEST(PointerArray, RemoveAtClosesTheGap) {
  int values[6] = {};
  struct Case {
    int nIndex;
    int nCount;
    std::vector<int> expected;  // indexes into values that remain, in order
  };
  const Case cases[] = {
      {1, 2, {0, 3, 4, 5}},       {0, 1, {1, 2, 3, 4, 5}},    {4, 99, {0, 1, 2, 3}},
      {5, 1, {0, 1, 2, 3, 4}},    {6, 1, {0, 1, 2, 3, 4, 5}}, {-1, 2, {0, 1, 2, 3, 4, 5}},
      {2, 0, {0, 1, 2, 3, 4, 5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.nIndex << "," << c.nCount);
    CPointerArray array;
    for (int& v : values) array.Add(&v);
    array.RemoveAt(c.nIndex, c.nCount);
    ASSERT_EQ(array.GetSize(), static_cast<int>(c.expected.size()));
    for (size_t i = 0; i < c.expected.size(); ++i)
      EXPECT_EQ(array.GetAt(static_cast<int>(i)), &values[c.expected[i]]);
    // The freed tail reads as null when the array grows into it again.
    array.SetSize(6);
    for (int i = static_cast<int>(c.expected.size()); i < 6; ++i) EXPECT_EQ(array.GetAt(i), nullptr);
  }
}

TEST(PointerArray, ElementAccessAndFreeExtra) {
  int a = 0, b = 0;
  CPointerArray array;
  array.SetSize(3);
  EXPECT_EQ(array.GetAt(2), nullptr);
  EXPECT_TRUE(array.SetAt(2, &a));
  EXPECT_FALSE(array.SetAt(3, &a));
  EXPECT_FALSE(array.SetAt(-1, &a));
  EXPECT_EQ(array.GetSize(), 3);
  array.ElementAt(0) = &b;
  EXPECT_EQ(array[0], &b);
  EXPECT_EQ(array.GetAt(7), nullptr);
  array.ElementAt(7) = &a;  // out of range: a scratch slot, no element changes
  EXPECT_EQ(array.ElementAt(8), nullptr);
  EXPECT_EQ(array.GetSize(), 3);

  EXPECT_EQ(array.Add(&a), 3);
  EXPECT_EQ(array.Add(&a), 4);
  EXPECT_EQ(array.GetCapacity(), 8);
  array.FreeExtra();
  EXPECT_EQ(array.GetCapacity(), 5);
  EXPECT_EQ(array.GetAt(4), &a);
  EXPECT_EQ(array.GetAt(0), &b);
  array.RemoveAt(0, 5);
  array.FreeExtra();
  EXPECT_EQ(array.GetCapacity(), 0);
}

}  // namespace
