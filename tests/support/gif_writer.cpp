// The test GIF encoder: a classic LZW compressor with switchable clear and table-full behaviour.
#include "support/gif_writer.h"

#include <stdexcept>
#include <unordered_map>

namespace test_gif {

namespace {

// Builds GIF files in memory from a layout description, so a test can choose tables, extensions
// and the shape of the LZW stream. WriteGif emits the header and global table, then for each frame
// its extensions, descriptor, local table and pixel data. Interlaced pixels pass through
// InterlaceRows before EncodeLzw, which packs codes with BitWriter and cuts the bytes into
// sub-blocks. The code size ties these steps together: it follows from the colour table's size
// unless the frame sets one, and a pixel too large for it throws.
constexpr int kMaxCodes = 4096;
constexpr int kMaxWidth = 12;

class BitWriter {
 public:
  void put(int code, int width) {
    // Codes are packed from the low bit up. Fewer than 8 bits wait here between calls and a code
    // has at most 12, so the 32-bit buffer cannot overflow. Codes 4, 1 and 6 at width 3 make
    // 0x18C: 0x8C goes out and one bit stays.
    m_buffer |= static_cast<uint32_t>(code) << m_count;
    m_count += width;
    while (m_count >= 8) {
      m_bytes.push_back(static_cast<uint8_t>(m_buffer & 0xFF));
      m_buffer >>= 8;
      m_count -= 8;
    }
  }
  std::vector<uint8_t> finish() {
    // The last partial byte goes out with zeros in its unused high bits.
    if (m_count > 0) m_bytes.push_back(static_cast<uint8_t>(m_buffer & 0xFF));
    m_count = 0;
    m_buffer = 0;
    return std::move(m_bytes);
  }

 private:
  std::vector<uint8_t> m_bytes;
  uint32_t m_buffer = 0;
  int m_count = 0;
};

// Finds the smallest exponent from 0 to 7 whose table size, 2 << exponent, holds the entries: 5
// entries give 2, a table of 8. Above 256 entries it stays at 7 and PutTable writes just the first
// 256.
int ExponentFor(size_t entries) {
  int exponent = 0;
  while ((static_cast<size_t>(2) << exponent) < entries && exponent < 7) ++exponent;
  return exponent;
}

void PutWord(std::vector<uint8_t>& out, int v) {
  out.push_back(static_cast<uint8_t>(v & 0xFF));
  out.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
}

void PutTable(std::vector<uint8_t>& out, const std::vector<Rgb>& table, int exponent) {
  const size_t entries = static_cast<size_t>(2) << exponent;
  for (size_t i = 0; i < entries; ++i) {
    // A decoder reads exactly 2 << exponent entries, so a shorter table is filled up with black.
    const Rgb c = i < table.size() ? table[i] : Rgb{0, 0, 0};
    out.push_back(c.r);
    out.push_back(c.g);
    out.push_back(c.b);
  }
}

}  // namespace

std::vector<uint8_t> EncodeLzw(const std::vector<uint8_t>& pixels, int codeSize, const LzwOptions& options) {
  const int clear = 1 << codeSize;
  const int end = clear + 1;
  int width = codeSize + 1;
  int next = clear + 2;
  int sinceClear = 0;
  int deferred = 0;
  std::unordered_map<uint32_t, int> table;
  BitWriter bits;

  // Resets the encoder's state but writes nothing. The clear code must be put first, because the
  // decoder still reads it at the old width.
  auto reset = [&] {
    table.clear();
    width = codeSize + 1;
    next = clear + 2;
    sinceClear = 0;
    deferred = 0;
  };
  // Classic order: the code goes out at the current width, the width grows when the next entry
  // no longer fits, then the entry is added.
  auto emit = [&](int code, bool addEntry, uint32_t key) {
    bits.put(code, width);
    ++sinceClear;
    // At code size 2 the width starts at 3 and the next free code at 6, so the third code still
    // takes 3 bits and then 8 > 7 widens to 4. The final code adds no entry but must pass here
    // too, since the decoder also widens before it reads the end code.
    if (next > (1 << width) - 1 && width < kMaxWidth) ++width;
    if (!addEntry) return;
    if (next < kMaxCodes) {
      table[key] = next++;
      return;
    }
    if (options.whenFull == TableFull::kClear) {
      bits.put(clear, width);
      // With deferredCodes at 3, the clear follows the third code sent with a full table. At 0 the
      // full table stays in use unless clearEvery ends it.
      reset();
    } else if (options.deferredCodes > 0 && ++deferred >= options.deferredCodes) {
      bits.put(clear, width);
      reset();
    }
  };

  if (options.leadingClear) bits.put(clear, width);
  int current = -1;
  for (uint8_t pixel : pixels) {
    if (pixel >= clear) throw std::invalid_argument("pixel does not fit the code size");
    if (current < 0) {
      current = pixel;
      continue;
    }
    // A string is identified by its prefix code and last pixel. The pixel fills the low 8 bits, so
    // two different pairs cannot share a key.
    const uint32_t key = (static_cast<uint32_t>(current) << 8) | pixel;
    auto it = table.find(key);
    if (it != table.end()) {
      current = it->second;
      continue;
    }
    emit(current, true, key);
    // The unmatched pixel starts the next string. A plain pixel value is a code of its own without
    // a table entry, so it stays valid across a clear.
    current = pixel;
    if (options.clearEvery > 0 && sinceClear >= options.clearEvery) {
      bits.put(clear, width);
      reset();
    }
  }
  if (current >= 0) emit(current, false, 0);
  if (options.endCode) bits.put(end, width);

  const std::vector<uint8_t> data = bits.finish();
  std::vector<uint8_t> out;
  // codeSizeByte changes this byte alone; the codes were still packed for codeSize.
  out.push_back(static_cast<uint8_t>(options.codeSizeByte.value_or(codeSize)));
  const size_t blockSize = static_cast<size_t>(options.subBlockSize);
  // subBlockSize must be 1 to 255: at 0 the loop would not advance, and the length has to fit one
  // byte. With default options, no pixels at code size 2 give 02 01 2C 00.
  for (size_t at = 0; at < data.size(); at += blockSize) {
    const size_t n = std::min(blockSize, data.size() - at);
    out.push_back(static_cast<uint8_t>(n));
    AppendBytes(out, data.begin() + static_cast<long>(at), data.begin() + static_cast<long>(at + n));
  }
  out.push_back(0);
  return out;
}

// Takes the rows in four passes: for height 8 the order is 0, 4, 2, 6, 1, 3, 5, 7. The input must
// hold width x height pixels.
std::vector<uint8_t> InterlaceRows(const std::vector<uint8_t>& pixels, int width, int height) {
  static constexpr int kStart[4] = {0, 4, 2, 1};
  static constexpr int kStep[4] = {8, 8, 4, 2};
  std::vector<uint8_t> out;
  out.reserve(pixels.size());
  for (int pass = 0; pass < 4; ++pass) {
    for (int row = kStart[pass]; row < height; row += kStep[pass]) {
      AppendBytes(out, pixels.begin() + static_cast<long>(row) * width,
                  pixels.begin() + static_cast<long>(row + 1) * width);
    }
  }
  return out;
}

std::vector<uint8_t> WriteGif(const GifLayout& desc) {
  std::vector<uint8_t> out;
  AppendBytes(out, desc.signature.begin(), desc.signature.end());
  PutWord(out, desc.width);
  PutWord(out, desc.height);
  // Without a global table the given exponent still counts below, for the code size of frames with
  // no local table. It is not masked, so it must stay within 0 to 7.
  const int globalExponent =
      desc.globalTable.empty() ? desc.sizeExponentWithoutTable : ExponentFor(desc.globalTable.size());
  out.push_back(static_cast<uint8_t>((desc.globalTable.empty() ? 0 : 0x80) | 0x70 | globalExponent));
  out.push_back(static_cast<uint8_t>(desc.background));
  out.push_back(0);
  if (!desc.globalTable.empty()) PutTable(out, desc.globalTable, globalExponent);

  for (const FrameLayout& frame : desc.frames) {
    for (const auto& block : frame.extensionsBefore) AppendBytes(out, block.begin(), block.end());
    if (frame.control) {
      const ControlExtension& c = *frame.control;
      AppendBytes(out, {0x21, 0xF9, 0x04});
      // Disposal 2 with a transparent index gives 2 << 2 | 1 = 9. A negative index clears the
      // flag, and the index byte is then 0.
      out.push_back(static_cast<uint8_t>(((c.disposal & 7) << 2) | (c.userInput ? 2 : 0) |
                                         (c.transparent >= 0 ? 1 : 0)));
      PutWord(out, c.delay);
      out.push_back(static_cast<uint8_t>(c.transparent >= 0 ? c.transparent : 0));
      out.push_back(0);
    }
    out.push_back(0x2C);
    PutWord(out, frame.left);
    PutWord(out, frame.top);
    PutWord(out, frame.width);
    PutWord(out, frame.height);
    const bool local = !frame.localTable.empty();
    const int localExponent = local ? ExponentFor(frame.localTable.size()) : 0;
    out.push_back(static_cast<uint8_t>((local ? 0x80 : 0) | (frame.interlaced ? 0x40 : 0) | localExponent));
    if (local) PutTable(out, frame.localTable, localExponent);

    int codeSize = frame.lzw.codeSize;
    if (codeSize == 0) {
      // A table of 8 (exponent 2) gives code size 3. Two colours would give 1, which is raised to
      // 2, the smallest size GIF allows.
      codeSize = 1 + (local ? localExponent : globalExponent);
      if (codeSize < 2) codeSize = 2;
    }
    const std::vector<uint8_t> ordered =
        frame.interlaced ? InterlaceRows(frame.pixels, frame.width, frame.height) : frame.pixels;
    const std::vector<uint8_t> data = EncodeLzw(ordered, codeSize, frame.lzw);
    AppendBytes(out, data.begin(), data.end());
  }
  if (desc.trailer) out.push_back(0x3B);
  return out;
}

std::vector<uint8_t> CommentExtension(const std::string& text) {
  std::vector<uint8_t> out = {0x21, 0xFE};
  // 300 characters become blocks of 255 and 45; empty text leaves just the terminator.
  for (size_t at = 0; at < text.size(); at += 255) {
    const size_t n = std::min<size_t>(255, text.size() - at);
    out.push_back(static_cast<uint8_t>(n));
    AppendBytes(out, text.begin() + static_cast<long>(at), text.begin() + static_cast<long>(at + n));
  }
  out.push_back(0);
  return out;
}

std::vector<uint8_t> ApplicationExtension() {
  std::vector<uint8_t> out = {0x21, 0xFF, 0x0B};
  const std::string id = "NETSCAPE2.0";
  AppendBytes(out, id.begin(), id.end());
  // A 3-byte sub-block with loop count 0, which means repeat forever, then the terminator.
  AppendBytes(out, {0x03, 0x01, 0x00, 0x00, 0x00});
  return out;
}

std::vector<Rgb> RampTable(int entries, int seed) {
  std::vector<Rgb> table;
  for (int i = 0; i < entries; ++i) {
    // Red and blue wrap modulo 256, but green falls by one per entry, so up to 256 entries all
    // differ.
    table.push_back(Rgb{static_cast<uint8_t>(i * 7 + seed), static_cast<uint8_t>(255 - i),
                        static_cast<uint8_t>(i * 13 + 3 * seed)});
  }
  return table;
}

std::vector<uint8_t> NoisePixels(int width, int height, int colors, uint32_t seed) {
  std::vector<uint8_t> pixels(static_cast<size_t>(width) * height);
  uint32_t state = seed * 2654435761u + 1;
  for (auto& p : pixels) {
    state = state * 1664525u + 1013904223u;
    // The upper bits are used because the low bits of such a generator repeat in short cycles. The
    // same seed gives the same picture; colors must be 1 to 256.
    p = static_cast<uint8_t>((state >> 16) % static_cast<uint32_t>(colors));
  }
  return pixels;
}

std::vector<uint8_t> StripePixels(int width, int height, int colors) {
  std::vector<uint8_t> pixels(static_cast<size_t>(width) * height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x)
      pixels[static_cast<size_t>(y) * width + x] = static_cast<uint8_t>(((x / 3) + y) % colors);
  }
  return pixels;
}

GifLayout SimpleGif(int width, int height, int colors, std::vector<uint8_t> pixels) {
  GifLayout desc;
  desc.width = width;
  desc.height = height;
  desc.globalTable = RampTable(colors);
  FrameLayout frame;
  frame.width = width;
  frame.height = height;
  frame.pixels = std::move(pixels);
  desc.frames.push_back(std::move(frame));
  return desc;
}

FrameLayout SolidFrame(int left, int top, int width, int height, uint8_t index) {
  FrameLayout frame;
  frame.left = left;
  frame.top = top;
  frame.width = width;
  frame.height = height;
  // The frame has no local table, so the index must fit the code size that the layout's global
  // table gives.
  frame.pixels.assign(static_cast<size_t>(width) * static_cast<size_t>(height), index);
  return frame;
}

}  // namespace test_gif
