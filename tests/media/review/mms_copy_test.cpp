// The reduced MMS copy's size rule and name.
#include <gtest/gtest.h>

#include "media/mms_copy.h"

namespace {

TEST(ReducedCopy, SizeRule) {
  struct Case {
    int w, h;
    bool panorama;
    ReducedSize want;
  } const cases[] = {
      {2048, 1536, false, {640, 480}},
      {1280, 960, false, {640, 480}},
      {640, 480, false, {320, 240}},  // already the usual size: one step down
      {480, 640, false, {240, 320}},  // upright
      {1536, 2048, false, {480, 640}},
      {320, 240, false, {320, 240}},  // never larger than the picture
      {1920, 1080, false, {640, 360}},  // proportions kept inside 640 x 480
      {1000, 1000, false, {480, 480}},
      {1921, 1081, false, {640, 360}},  // even sides
      {1920, 480, true, {960, 240}},    // a panorama: half of each side
      {1, 1, false, {0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << (c.panorama ? " panorama" : ""));
    const ReducedSize got = ReducedCopySize(c.w, c.h, c.panorama);
    EXPECT_EQ(got.nWidth, c.want.nWidth);
    EXPECT_EQ(got.nHeight, c.want.nHeight);
  }
}

TEST(ReducedCopy, NameBesideThePicture) {
  EXPECT_EQ(ReducedCopyName(u"\\My Documents\\My Pictures\\IMAGE_007.jpg"),
            CWString(u"\\My Documents\\My Pictures\\IMAGE_007_Resize.jpg"));
  EXPECT_EQ(ReducedCopyName(u"\\Storage Card\\DCIM\\100MEDIA\\IMAG0007.JPG"),
            CWString(u"\\Storage Card\\DCIM\\100MEDIA\\IMAG0007_Resize.jpg"));
  // A folder with a dot keeps its name; only the file's extension goes.
  EXPECT_EQ(ReducedCopyName(u"\\My.Pictures\\shot"), CWString(u"\\My.Pictures\\shot_Resize.jpg"));
  // A name that is itself a format is data.
  EXPECT_EQ(ReducedCopyName(u"\\a\\%s%n.jpg"), CWString(u"\\a\\%s%n_Resize.jpg"));
  EXPECT_EQ(ReducedCopyName(u"\\a\\"), CWString());
}

}  // namespace
