// The live picture the driver draws: only through the colour key, at the screen rectangle, turned
// for the portrait display, moving, and changed by every picture property.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "platform/linux/window/control.h"
#include "simcam_fixture.h"

namespace simcam_test {
namespace {

using platform::kColourKey565;
using platform::kDisplayHeight;
using platform::kDisplayWidth;

// Sensor picture: left half red, right half blue (sensor orientation, 320 x 240).
TestImage halves() {
  // The edge at x = 160 splits the sensor's width in two. Each half leads in its colour by 170,
  // which leaves room for the limits of 100 in the tests after the sensor's own settings have
  // shifted the colours.
  return TestImage(320, 240, [](int x, int) { return x < 160 ? Rgb8{200, 30, 30} : Rgb8{30, 30, 200}; });
}

class SimcamPreview : public SimcamTest {};

TEST_F(SimcamPreview, DrawsOnlyWhereTheDisplayHoldsTheColourKey) {
  useImage(TestImage(320, 240, [](int, int) { return Rgb8{128, 128, 128}; }));
  // An OSD bar drawn by the program, a colour one step away from the key, and key elsewhere.
  fillDisplay(kColourKey565);
  uint16_t* fb = platform::DisplayMemory::instance().pixels();
  for (int y = 100; y < 120; ++y)
    for (int x = 0; x < kDisplayWidth; ++x) fb[y * kDisplayWidth + x] = 0xFFFF;
  // One step from the key must count as not the key: a comparison with any tolerance would draw
  // camera pixels over this row.
  for (int x = 0; x < kDisplayWidth; ++x) fb[200 * kDisplayWidth + x] = kColourKey565 + 1;

  openCamera();
  beginPreview();
  ASSERT_TRUE(waitFrames(3));
  const Picture picture;
  // Looks at every pixel, since a single overdrawn one matters. ASSERT stops at the first, which
  // avoids thousands of equal messages.
  for (int y = 0; y < kDisplayHeight; ++y) {
    for (int x = 0; x < kDisplayWidth; ++x) {
      const uint16_t shown = picture.at(x, y);
      if (y >= 100 && y < 120) {
        ASSERT_EQ(shown, 0xFFFF) << "OSD pixel " << x << "," << y << " overdrawn";
      } else if (y == 200) {
        ASSERT_EQ(shown, kColourKey565 + 1) << "near-key pixel " << x << "," << y << " overdrawn";
      } else {
        ASSERT_NE(shown, kColourKey565) << "key pixel " << x << "," << y << " shows no camera";
        // Accepts 88 to 148 for a scene drawn at 128, because the sensor's own settings shift the
        // level.
        ASSERT_NEAR(luma(picture.rgb(x, y)), 118, 30) << x << "," << y;
      }
    }
  }
  // Display memory itself keeps what the program wrote.
  EXPECT_EQ(fb[0], kColourKey565);
  EXPECT_EQ(fb[110 * kDisplayWidth], 0xFFFF);
}

TEST_F(SimcamPreview, StaysInsideTheScreenRectangle) {
  useImage(TestImage(320, 240, [](int, int) { return Rgb8{128, 128, 128}; }));
  openCamera();
  CameraBeginParams p = previewParams();
  // Both edges are inclusive: 303 - 16 + 1 gives 288 rows. Rows 15 and 304 must therefore still
  // hold the key, while rows 16 and 303 show the camera.
  p.nScreenTop = 16;  // a 240 x 288 view, as for the sizes 8 and 32
  p.nScreenBottom = 303;
  beginPreview(p);
  ASSERT_TRUE(waitFrames(3));
  const Picture picture;
  for (int x = 0; x < kDisplayWidth; x += 7) {
    EXPECT_EQ(picture.at(x, 15), kColourKey565) << x;
    EXPECT_NE(picture.at(x, 16), kColourKey565) << x;
    EXPECT_NE(picture.at(x, 303), kColourKey565) << x;
    EXPECT_EQ(picture.at(x, 304), kColourKey565) << x;
  }
}

TEST_F(SimcamPreview, TurnsTheSensorFrameUprightAndMirrorFlipsIt) {
  useImage(halves());
  openCamera();
  beginPreview();
  ASSERT_TRUE(waitFrames(3));
  auto redMinusBlue = [](const Rgb8& c) { return c.r - c.b; };
  {
    // The sensor's left edge is the display's top edge.
    const Picture picture;
    // The halves meet near row 160, so rows 150 to 169 are left out of both means.
    EXPECT_GT(picture.mean(0, 0, kDisplayWidth, 150, redMinusBlue), 100);
    EXPECT_LT(picture.mean(0, 170, kDisplayWidth, kDisplayHeight, redMinusBlue), -100);
  }
  DWORD mirror = CAMERA_IMAGE_MIRROR_LEFTRIGHT;
  ASSERT_TRUE(d().setProperty(CAMERA_PROPERTY_MIRROR, &mirror));
  // New frames have to pass before the next look, as the display would otherwise still show one
  // made before the change.
  ASSERT_TRUE(waitFrames(3));
  {
    const Picture picture;
    // The mirror swaps the sensor's left and right, which the quarter turn shows as the display's
    // top and bottom, so both signs change.
    EXPECT_LT(picture.mean(0, 0, kDisplayWidth, 150, redMinusBlue), -100);
    EXPECT_GT(picture.mean(0, 170, kDisplayWidth, kDisplayHeight, redMinusBlue), 100);
  }
}

TEST_F(SimcamPreview, CropAndZoomShowTheChosenWindow) {
  useImage(halves());
  openCamera();
  CameraBeginParams p = previewParams();
  // The source is 1024 wide and the colours meet at 512. A window from 600 to the last column,
  // 1023, holds blue alone.
  p.nCropLeft = 600;  // the right part of the source only: all blue
  p.nCropRight = 1023;
  beginPreview(p);
  ASSERT_TRUE(waitFrames(3));
  const Picture picture;
  EXPECT_LT(picture.mean(0, 0, kDisplayWidth, kDisplayHeight, [](const Rgb8& c) { return c.r - c.b; }), -100);
}

TEST_F(SimcamPreview, TheSceneMovesAndTheSecondCameraShowsAnotherOne) {
  openCamera(CAMERA_ID_MAIN);
  beginPreview();
  ASSERT_TRUE(waitFrames(2));
  const Picture first;
  // A quarter of a second later the clock's tenths and the ball have moved.
  Sleep(300);
  ASSERT_TRUE(waitFrames(1));
  const Picture later;
  EXPECT_NE(first.pixels(), later.pixels());

  // The session and then the camera are closed before the other one is opened, so the second
  // picture cannot come from the first camera.
  ASSERT_TRUE(d().end());
  ASSERT_TRUE(d().deinit());
  openCamera(CAMERA_ID_SECOND);
  beginPreview();
  ASSERT_TRUE(waitFrames(3));
  const Picture second;
  // Compares the means of a whole channel, so the moving ball and clock count for little and the
  // general colour of the two scenes decides.
  auto diff = [&](auto f) {
    return std::fabs(later.mean(0, 0, kDisplayWidth, kDisplayHeight, f) -
                     second.mean(0, 0, kDisplayWidth, kDisplayHeight, f));
  };
  const double colourDistance = diff([](const Rgb8& c) { return c.r; }) +
                                diff([](const Rgb8& c) { return c.g; }) +
                                diff([](const Rgb8& c) { return c.b; });
  EXPECT_GT(colourDistance, 40);
}

// One row: a property at two values, on a picture where the property shows, and what grows.
struct PropertyCase {
  const char* name;
  // Given in sensor coordinates, 320 x 240; x runs down the display.
  std::function<Rgb8(int x, int y)> image;
  DWORD property;
  // Low and high refer to the metric, not to the property. The mono and metering rows put the
  // larger property value here because it gives the smaller result.
  DWORD low;
  DWORD high;
  std::function<double(const Picture&)> metric;
  double margin;  // metric(high) - metric(low) at least this
};

void PrintTo(const PropertyCase& c, std::ostream* os) {
  *os << c.name;
}

Rgb8 grey(int, int) {
  return {128, 128, 128};
}
// Rises from 30 at the left to 220 at x = 319, short of both ends, so contrast has room to spread
// it.
Rgb8 ramp(int x, int) {
  const double v = 30 + 190.0 * x / 319;
  return {v, v, v};
}
// Bars two columns wide: x = 0 and 1 are dark, 2 and 3 light, then it repeats. Sharpening acts on
// edges, so it needs many of them.
Rgb8 stripes(int x, int) {
  return (x / 2) % 2 ? Rgb8{190, 190, 190} : Rgb8{60, 60, 60};
}
// Metering that favours the centre sees the dark block and exposes brighter than metering over the
// whole picture, where the bright surround prevails.
Rgb8 darkCentre(int x, int y) {
  return (x >= 110 && x < 210 && y >= 80 && y < 160) ? Rgb8{40, 40, 40} : Rgb8{210, 210, 210};
}
Rgb8 orange(int, int) {
  return {200, 130, 70};
}
Rgb8 violet(int, int) {
  return {110, 100, 200};
}

double meanLuma(const Picture& p) {
  return p.meanLuma();
}
// The standard deviation of luma. The mean is taken first, in a pass of its own, since the second
// pass needs it.
double lumaSpread(const Picture& p) {
  const double m = p.meanLuma();
  return std::sqrt(p.mean(0, 0, kDisplayWidth, kDisplayHeight,
                          [m](const Rgb8& c) { return (luma(c) - m) * (luma(c) - m); }));
}
// The mean distance from grey. Each row of factors adds up to 0, so any grey scores 0, while the
// orange picture at 200, 130, 70 has u of about -42 and v of about 40, which gives about 58.
double chroma(const Picture& p) {
  return p.mean(0, 0, kDisplayWidth, kDisplayHeight, [](const Rgb8& c) {
    const double u = -0.169 * c.r - 0.331 * c.g + 0.5 * c.b;
    const double v = 0.5 * c.r - 0.419 * c.g - 0.081 * c.b;
    return std::sqrt(u * u + v * v);
  });
}
// Averages u and v before taking the angle, since angles cannot be averaged across the jump at 180
// degrees. The violet picture starts near -4 degrees, far from that jump, so two readings can
// simply be subtracted.
double hueAngle(const Picture& p) {
  const double u = p.mean(0, 0, kDisplayWidth, kDisplayHeight,
                          [](const Rgb8& c) { return -0.169 * c.r - 0.331 * c.g + 0.5 * c.b; });
  const double v = p.mean(0, 0, kDisplayWidth, kDisplayHeight,
                          [](const Rgb8& c) { return 0.5 * c.r - 0.419 * c.g - 0.081 * c.b; });
  return std::atan2(v, u) * 180 / 3.14159265358979;
}
double blueOverRed(const Picture& p) {
  return p.mean(0, 0, kDisplayWidth, kDisplayHeight, [](const Rgb8& c) { return c.b - c.r; });
}
// Luma steps between neighbouring rows: the sensor's columns run down the display.
double edgeEnergy(const Picture& p) {
  double sum = 0;
  // Stays 20 pixels off the border, and one row less at the bottom because y + 1 is read as well.
  // That makes kDisplayHeight - 41 rows of kDisplayWidth - 40 steps, the divisor below.
  for (int y = 20; y < kDisplayHeight - 21; ++y)
    for (int x = 20; x < kDisplayWidth - 20; ++x) sum += std::fabs(luma(p.rgb(x, y + 1)) - luma(p.rgb(x, y)));
  return sum / ((kDisplayHeight - 41) * (kDisplayWidth - 40));
}
// Spread of the column means: flicker bands run along the sensor's rows, the display's columns.
double banding(const Picture& p) {
  std::vector<double> columns;
  // Averaging down a whole column evens out changes along it and leaves the differences from
  // column to column, where the bands show.
  for (int x = 0; x < kDisplayWidth; ++x) columns.push_back(p.meanLuma(x, 0, x + 1, kDisplayHeight));
  double m = 0;
  for (double c : columns) m += c;
  m /= columns.size();
  double var = 0;
  for (double c : columns) var += (c - m) * (c - m);
  return std::sqrt(var / columns.size());
}
// Top of the display (the sensor's left) minus its bottom.
double topMinusBottom(const Picture& p) {
  // On the ramp the top is the dark end, so this is negative for a normal picture, roughly 60 -
  // 190 = -130, and turns positive under the negative effect. The distance between the two is what
  // the 150 margin measures.
  return p.meanLuma(0, 0, kDisplayWidth, 100) - p.meanLuma(0, 220, kDisplayWidth, kDisplayHeight);
}

// SimcamTest already brings the gtest base class, so only the parameter interface is added;
// TestWithParam would bring in that base a second time.
class SimcamProperties : public SimcamTest, public ::testing::WithParamInterface<PropertyCase> {};

TEST_P(SimcamProperties, ChangeThePictureMeasurably) {
  const PropertyCase& c = GetParam();
  useImage(TestImage(320, 240, c.image));
  openCamera();
  beginPreview();
  // Sets the value, reads it back, lets frames with it arrive and then scores the display. The
  // driver takes a pointer, hence the copy in v.
  auto measure = [&](DWORD value) {
    DWORD v = value;
    EXPECT_TRUE(d().setProperty(c.property, &v));
    DWORD back = 0xDEAD;
    EXPECT_TRUE(d().getProperty(c.property, &back));
    EXPECT_EQ(back, value);
    EXPECT_TRUE(waitFrames(3));
    return c.metric(Picture());
  };
  // Both readings come from one running session and only their difference is judged, so the
  // sensor's other settings cancel out to a large degree.
  const double low = measure(c.low);
  const double high = measure(c.high);
  EXPECT_GT(high - low, c.margin) << "low " << low << ", high " << high;
}

// The last number of each row is in the unit of its metric: luma levels for brightness, degrees
// for hue.
INSTANTIATE_TEST_SUITE_P(
    Each, SimcamProperties,
    ::testing::Values(
        PropertyCase{"brightness", grey, CAMERA_PROPERTY_BRIGHTNESS, 0, 8, meanLuma, 80},
        PropertyCase{"contrast", ramp, CAMERA_PROPERTY_CONTRAST, 0, 4, lumaSpread, 20},
        PropertyCase{"gamma", grey, CAMERA_PROPERTY_GAMMA, 0, 4, meanLuma, 40},
        PropertyCase{"saturation", orange, CAMERA_PROPERTY_SATURATION, 0, 4, chroma, 30},
        PropertyCase{"hue", violet, CAMERA_PROPERTY_HUE, 0, 4, hueAngle, 50},
        PropertyCase{"sharpness", stripes, CAMERA_PROPERTY_SHARPNESS, 0, 4, edgeEnergy, 20},
        PropertyCase{"white balance", grey, CAMERA_PROPERTY_WHITE_BALANCE, 1, 4, blueOverRed, 30},
        PropertyCase{"mono effect", orange, CAMERA_PROPERTY_EFFECT, 2, 1, chroma, 40},
        PropertyCase{"negative effect", ramp, CAMERA_PROPERTY_EFFECT, 1, 8, topMinusBottom, 150},
        PropertyCase{"flicker", grey, CAMERA_PROPERTY_FLICKER, 2, 4, banding, 3},
        PropertyCase{"metering", darkCentre, CAMERA_PROPERTY_METERING, 2, 1, meanLuma, 30}),
    [](const auto& info) {
      std::string name = info.param.name;
      // gtest allows only letters, digits and underscores in test names, and some of the rows have
      // spaces.
      std::replace(name.begin(), name.end(), ' ', '_');
      return name;
    });

// The device's idle wait holds while the live picture does not show the last picture setting, so
// a screenshot after it shows the change, however late the next frame comes.
TEST_F(SimcamPreview, ThePictureCountsAsCurrentOnlyOnceAFrameShowsTheNewSetting) {
  useImage(TestImage(320, 240, grey));
  openCamera();
  // Without a live picture a setting leaves nothing to wait for.
  DWORD dark = 0;
  ASSERT_TRUE(d().setProperty(CAMERA_PROPERTY_BRIGHTNESS, &dark));
  EXPECT_TRUE(platform::deviceIdleConditionsHold());
  beginPreview();
  ASSERT_TRUE(waitFrames(2));
  // Taken at brightness 0, the value set before the session, so the step to 8 covers the full
  // range and the 80 asked for below is the same margin as in the brightness row.
  const double before = Picture().meanLuma();
  DWORD bright = 8;
  ASSERT_TRUE(d().setProperty(CAMERA_PROPERTY_BRIGHTNESS, &bright));
  bool current = false;
  // Bounded, so a condition that never holds fails the assertion below instead of hanging the
  // test.
  for (int i = 0; i < 2000 && !current; ++i) {
    current = platform::deviceIdleConditionsHold();
    // No sleep once the condition holds: a pause would let another frame arrive and hide a
    // condition that was reported too early.
    if (!current) Sleep(1);
  }
  ASSERT_TRUE(current);
  // No further frame is awaited: the one that made the picture current shows the setting.
  EXPECT_GT(Picture().meanLuma() - before, 80);
  // A change the session did not live to show is not waited for after its end.
  ASSERT_TRUE(d().setProperty(CAMERA_PROPERTY_BRIGHTNESS, &dark));
  // Ends at once, probably before a frame could show the change; a wait left pending here would
  // have no later frame to release it.
  ASSERT_TRUE(d().end());
  EXPECT_TRUE(platform::deviceIdleConditionsHold());
}

class SimcamPropertyValues : public SimcamTest {};

TEST_F(SimcamPropertyValues, RefusesValuesOutsideTheirRange) {
  openCamera();
  // Where a property has two rows they stand on either side of its limit, such as 8 and 9 for
  // brightness. The bare numbers 3, 14 and 100 are refused as properties.
  const struct {
    DWORD property;
    DWORD value;
    bool accepted;
  } cases[] = {
      {CAMERA_PROPERTY_BRIGHTNESS, 8, true},
      {CAMERA_PROPERTY_BRIGHTNESS, 9, false},
      {CAMERA_PROPERTY_CONTRAST, 4, true},
      {CAMERA_PROPERTY_CONTRAST, 5, false},
      {CAMERA_PROPERTY_SATURATION, 5, false},
      {CAMERA_PROPERTY_HUE, 0xFFFFFFFF, false},
      {CAMERA_PROPERTY_GAMMA, 5, false},
      {CAMERA_PROPERTY_SHARPNESS, 5, false},
      {CAMERA_PROPERTY_FLICKER, 3, false},
      {CAMERA_PROPERTY_WHITE_BALANCE, 16, false},
      {CAMERA_PROPERTY_EFFECT, 128, true},
      {CAMERA_PROPERTY_EFFECT, 3, false},
      {CAMERA_PROPERTY_METERING, 0, false},
      {CAMERA_PROPERTY_BACKLIGHT, 1, true},
      {CAMERA_PROPERTY_BACKLIGHT, 2, false},
      {CAMERA_PROPERTY_AUTO_FOCUS, 3, false},
      {CAMERA_PROPERTY_MIRROR, 2, false},
      {CAMERA_PROPERTY_FRAME_COUNT, 0, false},
      {3, 0, false},
      {14, 0, false},
      {100, 1, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("property " + std::to_string(c.property) + " = " + std::to_string(c.value));
    DWORD before = 0;
    // Some of the numbers in the table may not be readable at all, and then there is no earlier
    // value to compare with.
    const bool readable = d().getProperty(c.property, &before) != FALSE;
    DWORD v = c.value;
    EXPECT_EQ(d().setProperty(c.property, &v) != FALSE, c.accepted);
    // The frame count is left out because reading it starts it again, so two reads need not agree.
    if (!c.accepted && readable && c.property != CAMERA_PROPERTY_FRAME_COUNT) {
      DWORD after = 0xDEAD;
      ASSERT_TRUE(d().getProperty(c.property, &after));
      EXPECT_EQ(after, before) << "a refused value changed nothing";
    }
  }
}

TEST_F(SimcamPropertyValues, StartsFromTheDriversOwnLevels) {
  openCamera();
  // The program turns these into levels 5 and 3 when it has none stored.
  const struct {
    DWORD property;
    DWORD value;
  } defaults[] = {{CAMERA_PROPERTY_BRIGHTNESS, 4},
                  {CAMERA_PROPERTY_CONTRAST, 2},
                  {CAMERA_PROPERTY_SATURATION, 2},
                  {CAMERA_PROPERTY_HUE, 2},
                  {CAMERA_PROPERTY_GAMMA, 2},
                  {CAMERA_PROPERTY_SHARPNESS, 2},
                  {CAMERA_PROPERTY_EFFECT, 1},
                  {CAMERA_PROPERTY_WHITE_BALANCE, 1},
                  {CAMERA_PROPERTY_MIRROR, CAMERA_IMAGE_MIRROR_NORMAL}};
  // Moves one property off its default and reopens the camera, which shows that the levels start
  // over with each opening and are not carried along.
  DWORD v = 8;
  ASSERT_TRUE(d().setProperty(CAMERA_PROPERTY_BRIGHTNESS, &v));
  ASSERT_TRUE(d().deinit());
  openCamera();
  for (const auto& p : defaults) {
    DWORD value = 0xDEAD;
    ASSERT_TRUE(d().getProperty(p.property, &value)) << p.property;
    EXPECT_EQ(value, p.value) << p.property;
  }
}

// 241 ends effect 2, 242 ends 4 and 244 ends 8, each going back to effect 1. A code that belongs
// to another effect is accepted but changes nothing: 2 followed by 242 stays 2.
TEST_F(SimcamPropertyValues, SpecialEffectsAreSwitchedOffByTheirOwnCode) {
  openCamera();
  const struct {
    DWORD effect;
    DWORD off;
    DWORD after;
  } cases[] = {{2, 241, 1}, {4, 242, 1}, {8, 244, 1}, {2, 242, 2}, {128, 241, 128}};
  for (const auto& c : cases) {
    DWORD v = c.effect;
    ASSERT_TRUE(d().setProperty(CAMERA_PROPERTY_EFFECT, &v));
    v = c.off;
    ASSERT_TRUE(d().setProperty(CAMERA_PROPERTY_EFFECT, &v));
    DWORD now = 0;
    ASSERT_TRUE(d().getProperty(CAMERA_PROPERTY_EFFECT, &now));
    EXPECT_EQ(now, c.after) << "effect " << c.effect << " then " << c.off;
  }
}

TEST_F(SimcamPropertyValues, RefusedPropertySwitch) {
  openCamera();
  // A comma-separated list of property numbers. Brightness and mirror are refused by it while
  // contrast still passes.
  setCamera("refuse-property", "5,34");
  DWORD v = 1;
  EXPECT_FALSE(d().setProperty(CAMERA_PROPERTY_BRIGHTNESS, &v));
  EXPECT_FALSE(d().setProperty(CAMERA_PROPERTY_MIRROR, &v));
  EXPECT_TRUE(d().setProperty(CAMERA_PROPERTY_CONTRAST, &v));
  // Replaces the list, and contrast, accepted a moment ago, now fails. The camera stays open
  // throughout, so the switch takes effect on a running driver.
  setCamera("refuse-property", "all");
  EXPECT_FALSE(d().setProperty(CAMERA_PROPERTY_CONTRAST, &v));
  ASSERT_TRUE(platform::cameraSettings().clear("refuse-property"));
  EXPECT_TRUE(d().setProperty(CAMERA_PROPERTY_BRIGHTNESS, &v));
}

TEST_F(SimcamPropertyValues, FrameCountCountsSinceTheLastRead) {
  openCamera();
  DWORD count = 0xDEAD;
  ASSERT_TRUE(d().getProperty(CAMERA_PROPERTY_FRAME_COUNT, &count));
  EXPECT_EQ(count, 0u) << "no frames before a session";
  beginPreview();
  ASSERT_TRUE(waitFrames(4));
  // The session ends before the two reads, so no frame can slip in between them and spoil the
  // expected 0.
  ASSERT_TRUE(d().end());
  ASSERT_TRUE(d().getProperty(CAMERA_PROPERTY_FRAME_COUNT, &count));
  // At least 4 and not exactly 4, since frames go on arriving between the wait and the end of the
  // session.
  EXPECT_GE(count, 4u);
  ASSERT_TRUE(d().getProperty(CAMERA_PROPERTY_FRAME_COUNT, &count));
  EXPECT_EQ(count, 0u) << "the read started the count again and no frames flow after Camera_End";
}

}  // namespace
}  // namespace simcam_test
