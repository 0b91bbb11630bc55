// The text of a WM_COPYDATA record is bounded by the record, with or without its terminator.
#include <gtest/gtest.h>

#include <vector>

#include "app/main_window.h"
#include "platform/winuser.h"

namespace {

TEST(CopyDataTextTest, StopsAtTheTerminatorOrTheEndOfTheRecord) {
  const char16_t terminated[] = u"/v";
  COPYDATASTRUCT cds{};
  cds.lpData = const_cast<char16_t*>(terminated);
  cds.cbData = sizeof(terminated);
  EXPECT_EQ(CopyDataText(cds), u"/v");

  // No terminator inside cbData: the text ends with the record, however the bytes behind it look.
  std::vector<char16_t> unterminated = {u'/', u'c', u'x', u'x'};
  cds.lpData = unterminated.data();
  cds.cbData = 4;
  EXPECT_EQ(CopyDataText(cds), u"/c");

  // An odd byte count drops the half character; an empty or null record is an empty text.
  cds.cbData = 3;
  EXPECT_EQ(CopyDataText(cds), u"/");
  cds.cbData = 0;
  EXPECT_EQ(CopyDataText(cds), u"");
  cds.lpData = nullptr;
  cds.cbData = 100;
  EXPECT_EQ(CopyDataText(cds), u"");
}

}  // namespace
