// The GIF decoder against what the files were made of, and against giflib as an independent decoder.
#include <gtest/gtest.h>

#include <sstream>

#include "image/codec/codec_support.h"
#include "support/gif_writer.h"

namespace codec_test {
namespace {

// The first difference between two decodes, or "" when they agree.
std::string Difference(const PlainGif& a, const PlainGif& b) {
  std::ostringstream os;
  if (a.width != b.width || a.height != b.height) {
    os << "screen " << a.width << "x" << a.height << " vs " << b.width << "x" << b.height;
    return os.str();
  }
  // Equal counts are settled first, because the loop below indexes b.frames with the positions of
  // a.frames.
  if (a.frames.size() != b.frames.size()) {
    os << a.frames.size() << " frames vs " << b.frames.size();
    return os.str();
  }
  for (size_t i = 0; i < a.frames.size(); ++i) {
    const PlainFrame& x = a.frames[i];
    const PlainFrame& y = b.frames[i];
    // The prefix is added for each frame reached, also for those that turn out equal, so it stays
    // in the stream when the loop moves on.
    os << "frame " << i << ": ";
    if (x.left != y.left || x.top != y.top || x.width != y.width || x.height != y.height) {
      os << "rectangle " << x.left << "," << x.top << " " << x.width << "x" << x.height << " vs " << y.left
         << "," << y.top << " " << y.width << "x" << y.height;
      return os.str();
    }
    if (x.transparent != y.transparent)
      return os.str() + "transparent " + std::to_string(x.transparent) + " vs " +
             std::to_string(y.transparent);
    if (x.delay != y.delay || x.disposal != y.disposal) return os.str() + "delay or disposal";
    if (x.interlaced != y.interlaced) return os.str() + "interlace flag";
    // The size check comes first so that the entry loop can index both palettes. It also tells a
    // padded table from an unpadded one.
    if (x.palette.size() != y.palette.size()) {
      return os.str() + "palette of " + std::to_string(x.palette.size()) + " vs " +
             std::to_string(y.palette.size());
    }
    for (size_t c = 0; c < x.palette.size(); ++c) {
      if (x.palette[c].r != y.palette[c].r || x.palette[c].g != y.palette[c].g ||
          x.palette[c].b != y.palette[c].b) {
        return os.str() + "palette entry " + std::to_string(c);
      }
    }
    if (x.pixels.size() != y.pixels.size()) return os.str() + "pixel count";
    for (size_t p = 0; p < x.pixels.size(); ++p) {
      if (x.pixels[p] != y.pixels[p]) {
        // The position is worked out from the row-by-row index: p = 45 in a frame 20 wide is pixel
        // (5, 2). The int casts make the values print as numbers and not as characters.
        os << "pixel (" << p % static_cast<size_t>(x.width) << ", " << p / static_cast<size_t>(x.width)
           << ") " << int(x.pixels[p]) << " vs " << int(y.pixels[p]);
        return os.str();
      }
    }
  }
  // An empty literal and not os.str(), which by now holds the prefixes of the frames that agreed.
  return "";
}

struct GifCase {
  std::string name;
  GifLayout desc;
  bool giflibReads = true;  // giflib refuses a few layouts the system accepts
};

// Sets only the rectangle and the indices; the caller adds a local table, a control extension or
// the interlace flag where the case needs one. The number of pixels should be width * height.
FrameLayout Frame(int left, int top, int width, int height, std::vector<uint8_t> pixels) {
  FrameLayout f;
  f.left = left;
  f.top = top;
  f.width = width;
  f.height = height;
  f.pixels = std::move(pixels);
  return f;
}

// Each case stresses one part of the format, and its name appears in the failure output. New
// layouts belong here; the test below picks them up without further changes.
std::vector<GifCase> VariedCases() {
  std::vector<GifCase> cases;
  cases.push_back({"OnePixel", SimpleGif(1, 1, 2, {1})});
  cases.push_back({"Large640x480", SimpleGif(640, 480, 256, NoisePixels(640, 480, 256, 1))});
  // Covers tables of 4 to 256 colours. The code size also serves as the noise seed, so the
  // pictures differ.
  for (int codeSize = 2; codeSize <= 8; ++codeSize) {
    GifLayout desc = SimpleGif(37, 23, 1 << codeSize, NoisePixels(37, 23, 1 << codeSize, codeSize));
    cases.push_back({"CodeSize" + std::to_string(codeSize), desc});
  }
  {
    // Interlaced heights around the pass boundaries.
    for (int height : {1, 2, 3, 5, 8, 9, 33}) {
      // Interlacing stores rows 0, 8, 16... first, then 4, 12..., then 2, 6..., then the odd ones.
      // Height 1 fills only the first pass, 2 skips the middle two, 5 is the first height that
      // uses all four, and 9 is the first with two rows in the first pass.
      GifLayout desc = SimpleGif(13, height, 16, StripePixels(13, height, 16));
      desc.frames[0].interlaced = true;
      cases.push_back({"InterlacedHeight" + std::to_string(height), desc});
    }
  }
  {
    GifLayout desc = SimpleGif(640, 480, 256, StripePixels(640, 480, 256));
    desc.frames[0].interlaced = true;
    desc.frames[0].localTable = RampTable(64, 9);
    // Replaces the stripes made for 256 colours: the local table has 64 entries, so the indices
    // must stay below 64.
    desc.frames[0].pixels = NoisePixels(640, 480, 64, 3);
    cases.push_back({"LargeInterlacedLocalTable", desc});
  }
  {
    GifLayout desc;
    desc.width = 50;
    desc.height = 40;
    desc.globalTable = RampTable(8);
    desc.background = 3;
    // The four frames sit at different places on the 50x40 screen: a covers it, b lies inside, c
    // is the single pixel in the bottom right corner, and d touches the right edge (10 + 40 = 50).
    FrameLayout a = Frame(0, 0, 50, 40, NoisePixels(50, 40, 8, 4));
    a.control = ControlExtension{1, false, 10, 2};
    FrameLayout b = Frame(5, 7, 20, 11, NoisePixels(20, 11, 32, 5));
    b.localTable = RampTable(32, 1);
    // The two bytes of the delay differ, so reading them in the wrong order would show. Index 31
    // is the last one in this frame's table of 32.
    b.control = ControlExtension{2, true, 0x1234, 31};
    // A sub-block holds at most 255 bytes, so 300 characters need more than one and the decoder
    // has to follow the chain to its end.
    b.extensionsBefore = {CommentExtension(std::string(300, 'c'))};
    // Has no control extension, so it must come out with a delay of 100 and no transparent index,
    // untouched by the settings of b before it.
    FrameLayout c = Frame(49, 39, 1, 1, {7});
    c.interlaced = true;
    FrameLayout d = Frame(10, 0, 40, 40, NoisePixels(40, 40, 8, 6));
    d.control = ControlExtension{3, false, 5, -1};
    desc.frames = {a, b, c, d};
    cases.push_back({"MultiFrameLocalTablesTransparency", desc});
  }
  {
    // 60000 noise pixels need far more codes than the 4096 entries of an LZW table, so the table
    // fills up and the kDefer choice takes effect.
    GifLayout desc = SimpleGif(300, 200, 256, NoisePixels(300, 200, 256, 7));
    desc.frames[0].lzw.whenFull = TableFull::kDefer;
    cases.push_back({"DeferredClearNever", desc});
  }
  {
    GifLayout desc = SimpleGif(300, 200, 4, NoisePixels(300, 200, 4, 8));
    desc.frames[0].lzw.whenFull = TableFull::kDefer;
    desc.frames[0].lzw.deferredCodes = 333;
    cases.push_back({"DeferredClearLater", desc});
  }
  {
    // Long runs of one colour use the code being defined (the KwKwK case) over and over.
    GifLayout desc = SimpleGif(200, 150, 2, std::vector<uint8_t>(200 * 150, 1));
    // Pixel (177, 38) breaks the run. In a frame of equal pixels, a decoder that shifted its
    // output would go unnoticed.
    desc.frames[0].pixels[7777] = 0;
    cases.push_back({"SingleColourRuns", desc});
  }
  {
    GifLayout desc = SimpleGif(31, 17, 16, NoisePixels(31, 17, 16, 9));
    desc.frames[0].lzw.clearEvery = 7;
    // With one data byte per sub-block and codes of at least 5 bits for 16 colours, many codes are
    // split across sub-blocks.
    desc.frames[0].lzw.subBlockSize = 1;
    desc.frames[0].lzw.leadingClear = false;
    cases.push_back({"FrequentClearsTinyBlocks", desc});
  }
  {
    GifLayout desc = SimpleGif(16, 16, 4, StripePixels(16, 16, 4));
    desc.signature = "GIF87a";
    cases.push_back({"Gif87a", desc});
  }
  {
    GifLayout desc = SimpleGif(20, 20, 4, StripePixels(20, 20, 4));
    desc.frames[0].extensionsBefore = {ApplicationExtension(), CommentExtension("hello")};
    desc.frames.push_back(desc.frames[0]);
    // Explicit zeros differ from a missing extension: this frame has delay 0 and transparent index
    // 0, while the first one, which it was copied from, keeps the defaults 100 and -1.
    desc.frames[1].control = ControlExtension{0, false, 0, 0};
    cases.push_back({"ExtensionsBetweenFrames", desc});
  }
  {
    // A minimum code size of 0 stands for the global table's size exponent (16 colours: 4).
    GifLayout desc = SimpleGif(24, 9, 16, NoisePixels(24, 9, 16, 10));
    desc.frames[0].lzw.codeSizeByte = 0;
    // The false leaves giflib out, so this case is checked only against Expected.
    cases.push_back({"CodeSizeZero", desc, false});
  }
  {
    // A frame without a colour table of its own and without a global one: indices only.
    GifLayout desc = SimpleGif(9, 9, 4, StripePixels(9, 9, 4));
    desc.globalTable.clear();
    desc.sizeExponentWithoutTable = 1;
    cases.push_back({"NoColourTable", desc});
  }
  return cases;
}

TEST(GifDecoderCompare, VariedFilesDecodeToWhatTheyWereMadeOfAndAsGiflibDecodesThem) {
  for (const GifCase& c : VariedCases()) {
    SCOPED_TRACE(c.name);
    const std::vector<uint8_t> bytes = WriteGif(c.desc);
    const PlainGif expected = Expected(c.desc);
    Raised raised;
    const auto ours = DecodeWithCodec(bytes, &raised);
    // A file the codec refuses ends the whole test here, with the raised id and details in the
    // message. A mere difference below lets the remaining cases run.
    ASSERT_TRUE(ours) << "raised " << raised;
    EXPECT_EQ(Difference(*ours, expected), "");
    if (c.giflibReads) {
      const auto theirs = DecodeWithGiflib(bytes);
      ASSERT_TRUE(theirs);
      EXPECT_EQ(Difference(*ours, *theirs), "");
    }
  }
}

// Files made by other encoders: ImageMagick and giflib's gifbuild.
class GifDecoderToolFiles : public ::testing::Test {
 protected:
  // A failed ASSERT in here leaves only this helper, so a test that calls it in a loop still goes
  // on to its next file.
  void CompareWithGiflib(const std::filesystem::path& file) {
    SCOPED_TRACE(file.filename().string());
    const std::vector<uint8_t> bytes = ReadFileBytes(file);
    ASSERT_FALSE(bytes.empty());
    const auto theirs = DecodeWithGiflib(bytes);
    ASSERT_TRUE(theirs);
    Raised raised;
    const auto ours = DecodeWithCodec(bytes, &raised);
    ASSERT_TRUE(ours) << "raised " << raised;
    EXPECT_EQ(Difference(*ours, *theirs), "");
  }
};

TEST_F(GifDecoderToolFiles, ImageMagickFiles) {
  if (!HaveProgram("convert")) GTEST_SKIP() << "ImageMagick (convert) is not installed";
  const std::filesystem::path dir = TempFolder() / "magick";
  std::filesystem::create_directories(dir);
  const std::string d = dir.string() + "/";
  struct Made {
    const char* file;
    const char* arguments;
  };
  const Made made[] = {
      {"plasma.gif", "-seed 7 -size 97x61 plasma:fractal -colors 200"},
      {"gradient_interlaced.gif", "-size 120x90 gradient:red-blue -colors 64 -interlace GIF"},
      {"tiny.gif", "-size 1x1 xc:green"},
      {"vga.gif", "-seed 3 -size 640x480 plasma: -colors 256"},
      {"twocolours.gif", "-size 33x17 pattern:checkerboard -colors 2"},
      {"transparent.gif", "-size 40x30 xc:none -fill blue -draw 'circle 20,15 20,5'"},
      {"anim.gif",
       "-delay 15 -dispose previous -size 48x32 xc:red -page +5+7 -size 20x10 xc:blue -page +0+0 -size 48x32 "
       "-seed 2 "
       "plasma: -colors 16 -loop 0"},
  };
  for (const Made& m : made) {
    // Unlike a missing program, a convert call that fails is a test failure and ends the loop.
    ASSERT_TRUE(RunCommand("convert " + std::string(m.arguments) + " '" + d + m.file + "' 2>/dev/null"))
        << m.file;
    CompareWithGiflib(dir / m.file);
  }
}

TEST_F(GifDecoderToolFiles, GifbuildFiles) {
  if (!HaveProgram("gifbuild")) GTEST_SKIP() << "giflib-tools (gifbuild) is not installed";
  // gifbuild makes the file from a text description, so the pixels are known beforehand too.
  const std::filesystem::path dir = TempFolder() / "gifbuild";
  std::filesystem::create_directories(dir);
  std::ostringstream text;
  text << "screen width 70\nscreen height 45\nscreen colors 256\nscreen background 0\n\nscreen map\n";
  // Defines 16 colours named a to p, with different red, green and blue values so that swapped
  // channels show. The last one, i = 15, is "240 15 43 is p".
  for (int i = 0; i < 16; ++i)
    text << "\trgb " << i * 16 << " " << 255 - i * 16 << " " << (i * 37) % 256 << " is " << char('a' + i)
         << "\n";
  text << "end\n\n";
  const std::vector<uint8_t> first = NoisePixels(70, 45, 16, 21);
  // A control block applies to the image that follows it, so it is written before the first image.
  // The second image gets none.
  text << "graphics control\n\tdisposal mode 2\n\tuser input flag off\n\tdelay 33\n\ttransparent index "
          "4\nend\n\n";
  text << "image\nimage left 0\nimage top 0\nimage bits 70 by 45\n";
  for (int y = 0; y < 45; ++y) {
    // Each pixel is written as the name of its colour, so index 3 becomes d.
    for (int x = 0; x < 70; ++x) text << char('a' + first[static_cast<size_t>(y) * 70 + x]);
    text << "\n";
  }
  const std::vector<uint8_t> second = StripePixels(30, 21, 16);
  // The rows are listed from top to bottom although the image is interlaced, and the last check
  // expects them back in that order.
  text << "\nimage\nimage left 12\nimage top 9\nimage interlaced\nimage bits 30 by 21\n";
  for (int y = 0; y < 21; ++y) {
    for (int x = 0; x < 30; ++x) text << char('a' + second[static_cast<size_t>(y) * 30 + x]);
    text << "\n";
  }
  const std::filesystem::path source = dir / "two.txt";
  const std::string s = text.str();
  WriteFileBytes(source, std::vector<uint8_t>(s.begin(), s.end()));
  const std::filesystem::path file = dir / "two.gif";
  ASSERT_TRUE(RunCommand("gifbuild '" + source.string() + "' > '" + file.string() + "' 2>/dev/null"));
  CompareWithGiflib(file);

  // Checks against the source pixels and settings as well, since a mistake shared by both decoders
  // would pass the comparison above.
  const auto ours = DecodeWithCodec(ReadFileBytes(file));
  ASSERT_TRUE(ours);
  // Must stop the test on a wrong count, because the lines below index both frames.
  ASSERT_EQ(ours->frames.size(), 2u);
  EXPECT_EQ(ours->frames[0].pixels, first);
  EXPECT_EQ(ours->frames[0].transparent, 4);
  EXPECT_EQ(ours->frames[0].delay, 33);
  EXPECT_EQ(ours->frames[0].disposal, 2);
  EXPECT_TRUE(ours->frames[1].interlaced);
  EXPECT_EQ(ours->frames[1].pixels, second);
}

}  // namespace
}  // namespace codec_test
