// Helpers of the codec tests.
#include "image/codec/codec_support.h"

#include <gif_lib.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

#include "base/error.h"
#include "image/gif_decoder.h"
#include "image/memory_stream.h"

namespace codec_test {

std::ostream& operator<<(std::ostream& os, const Raised& r) {
  return os << r.id << " (" << r.details[0] << ", " << r.details[1] << ", " << r.details[2] << ", "
            << r.details[3] << ")";
}

// A default Raised has id 0, so a run of fn that raises nothing is reported with that id and four
// zero details. Otherwise the values are copied out of the error object while frame is still in
// scope.
Raised CatchRaise(const std::function<void()>& fn) {
  Raised raised;
  CErrorFrame frame;
  if (!frame.Run(fn)) {
    CErrorObject* pError = frame.Error();
    raised.id = pError->GetErrorCode();
    // GetDetail counts its details from 1, the array from 0: detail 1 lands in details[0], detail
    // 4 in details[3].
    for (int i = 0; i < 4; ++i) raised.details[static_cast<size_t>(i)] = pError->GetDetail(i + 1);
  }
  return raised;
}

std::vector<uint8_t> PicturePixels(const CDibImage& picture) {
  std::vector<uint8_t> pixels;
  for (LONG y = 0; y < picture.Height(); ++y) {
    // Rows start Stride() bytes apart, which can be more than Width(). Only the first Width()
    // bytes are taken, one byte per pixel, so the result has exactly Width() * Height() entries.
    const BYTE* row = picture.Pixels() + static_cast<size_t>(y) * picture.Stride();
    AppendBytes(pixels, row, row + picture.Width());
  }
  return pixels;
}

std::optional<PlainGif> DecodeWithCodec(const std::vector<uint8_t>& bytes, Raised* pRaised) {
  std::optional<PlainGif> result;
  Raised raised = CatchRaise([&] {
    CMemoryStream stream;
    stream.Open(bytes.data(), static_cast<DWORD>(bytes.size()));
    CGifDecoder decoder;
    CImageSet set;
    ImageFrameList frames;
    decoder.DecodeFrames(&stream, &set, &frames, 100);
    // globalTable stays empty on this path; each frame carries its own palette instead, and that
    // is what the comparisons look at.
    PlainGif gif;
    gif.width = set.m_nWidth;
    gif.height = set.m_nHeight;
    for (const auto& pFrame : frames) {
      PlainFrame f;
      f.left = pFrame->m_rcFrame.left;
      f.top = pFrame->m_rcFrame.top;
      f.width = pFrame->m_rcFrame.right - pFrame->m_rcFrame.left;
      f.height = pFrame->m_rcFrame.bottom - pFrame->m_rcFrame.top;
      f.interlaced = pFrame->m_bInterlaced != 0;
      f.delay = pFrame->m_nDelay;
      f.disposal = pFrame->m_nDisposal;
      f.userInput = pFrame->m_bUserInput != 0;
      const CDibImage& picture = pFrame->m_dibPicture;
      f.transparent = picture.TransparentIndex();
      f.pixels = PicturePixels(picture);
      // A picture without a palette leaves f.palette empty, the same as Expected gives for a file
      // with no colour table.
      if (const ImagePalette* pPalette = picture.Palette()) {
        for (int i = 0; i < pPalette->palNumEntries; ++i) {
          const PALETTEENTRY& e = pPalette->palPalEntry[i];
          f.palette.push_back(Rgb{e.peRed, e.peGreen, e.peBlue});
        }
      }
      gif.frames.push_back(std::move(f));
    }
    // Assigned as the last step, so an error raised part-way through leaves result empty and no
    // half-filled picture gets out.
    result = std::move(gif);
  });
  // Written after a successful decode too, with id 0, so a Raised the caller uses again keeps
  // nothing from an earlier call.
  if (pRaised) *pRaised = raised;
  if (raised.id != 0) return std::nullopt;
  return result;
}

namespace {

struct MemoryReader {
  const std::vector<uint8_t>* bytes;
  size_t at;
};

int ReadMemory(GifFileType* gif, GifByteType* out, int count) {
  auto* reader = static_cast<MemoryReader*>(gif->UserData);
  // A read past the end is cut short: with 10 bytes, at = 8 and count = 5 it copies 2, and the
  // next call returns 0. Since at never passes the size, the subtraction cannot wrap.
  const size_t n = std::min(static_cast<size_t>(count), reader->bytes->size() - reader->at);
  std::memcpy(out, reader->bytes->data() + reader->at, n);
  reader->at += n;
  return static_cast<int>(n);
}

std::vector<Rgb> FromColorMap(const ColorMapObject* map) {
  std::vector<Rgb> table;
  if (!map) return table;
  for (int i = 0; i < map->ColorCount; ++i)
    table.push_back(Rgb{map->Colors[i].Red, map->Colors[i].Green, map->Colors[i].Blue});
  return table;
}

}  // namespace

std::optional<PlainGif> DecodeWithGiflib(const std::vector<uint8_t>& bytes) {
  // The reader only points at the caller's bytes, and giflib keeps the reader's address as
  // UserData, so both must outlive the open handle.
  MemoryReader reader{&bytes, 0};
  int error = 0;
  GifFileType* gif = DGifOpen(&reader, ReadMemory, &error);
  if (!gif) return std::nullopt;
  // After a failed read the handle is still open and has to be closed here. A failed DGifOpen
  // gives no handle to close.
  if (DGifSlurp(gif) != GIF_OK) {
    DGifCloseFile(gif, &error);
    return std::nullopt;
  }
  PlainGif plain;
  plain.width = gif->SWidth;
  plain.height = gif->SHeight;
  plain.globalTable = FromColorMap(gif->SColorMap);
  for (int i = 0; i < gif->ImageCount; ++i) {
    const SavedImage& image = gif->SavedImages[i];
    PlainFrame f;
    f.left = image.ImageDesc.Left;
    f.top = image.ImageDesc.Top;
    f.width = image.ImageDesc.Width;
    f.height = image.ImageDesc.Height;
    f.interlaced = image.ImageDesc.Interlace;
    // DGifSlurp stores the rows of an interlaced frame in display order.
    f.pixels.assign(image.RasterBits, image.RasterBits + static_cast<size_t>(f.width) * f.height);
    // A local table replaces the global one completely, as it does in Expected. With neither, the
    // palette is empty.
    f.palette = FromColorMap(image.ImageDesc.ColorMap ? image.ImageDesc.ColorMap : gif->SColorMap);
    // The last control extension among the image's extensions applies to it.
    GraphicsControlBlock gcb;
    const ExtensionBlock* last = nullptr;
    for (int b = 0; b < image.ExtensionBlockCount; ++b) {
      if (image.ExtensionBlocks[b].Function == GRAPHICS_EXT_FUNC_CODE) last = &image.ExtensionBlocks[b];
    }
    // A block that giflib cannot parse as a control extension is treated like a missing one.
    // TransparentColor is -1 when no index is transparent, which matches the default in
    // PlainFrame.
    if (last && DGifExtensionToGCB(last->ByteCount, last->Bytes, &gcb) == GIF_OK) {
      f.delay = gcb.DelayTime;
      f.disposal = gcb.DisposalMode;
      f.userInput = gcb.UserInputFlag;
      f.transparent = gcb.TransparentColor;
    } else {
      f.delay = 100;
    }
    plain.frames.push_back(std::move(f));
  }
  // Closing frees the saved images and colour maps, so everything must have been copied into plain
  // by now.
  DGifCloseFile(gif, &error);
  return plain;
}

PlainGif Expected(const GifLayout& desc) {
  // A GIF colour table holds a power of two entries, at least 2, so a shorter list is filled up
  // with black: 1 colour becomes 2, 5 become 8, and 16 stay 16.
  auto padded = [](std::vector<Rgb> table) {
    size_t n = 2;
    while (n < table.size()) n *= 2;
    table.resize(n, Rgb{0, 0, 0});
    return table;
  };
  PlainGif gif;
  gif.width = desc.width;
  gif.height = desc.height;
  // An empty table must stay empty here, because padded would turn it into two black entries.
  if (!desc.globalTable.empty()) gif.globalTable = padded(desc.globalTable);
  for (const FrameLayout& s : desc.frames) {
    PlainFrame f;
    f.left = s.left;
    f.top = s.top;
    f.width = s.width;
    f.height = s.height;
    f.interlaced = s.interlaced;
    f.pixels = s.pixels;
    f.palette = s.localTable.empty() ? gif.globalTable : padded(s.localTable);
    if (s.control) {
      f.delay = s.control->delay;
      f.disposal = s.control->disposal;
      f.userInput = s.control->userInput;
      f.transparent = s.control->transparent;
    } else {
      // The delay expected for a frame without a control extension. DecodeWithGiflib uses the same
      // value, so the two must be changed together.
      f.delay = 100;
    }
    gif.frames.push_back(std::move(f));
  }
  return gif;
}

std::filesystem::path TempFolder() {
  // Made on first use and removed with everything in it when the program ends.
  struct Folder {
    std::filesystem::path path;
    Folder() {
      std::string pattern = (std::filesystem::temp_directory_path() / "codec-test-XXXXXX").string();
      // mkdtemp replaces the X characters inside pattern itself, so the path can be taken from it
      // only after the call.
      if (!mkdtemp(pattern.data())) std::abort();
      path = pattern;
    }
    ~Folder() {
      std::error_code ec;
      std::filesystem::remove_all(path, ec);
    }
  };
  // Built once, even when several threads ask first, and destroyed at normal program exit.
  static const Folder folder;
  return folder.path;
}

std::vector<uint8_t> ReadFileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  // A file that cannot be opened gives an empty vector, not an error, so callers have to check for
  // that.
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFileBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

bool RunCommand(const std::string& command) {
  // The text goes through the shell, so callers quote their paths and can use redirections.
  return std::system(command.c_str()) == 0;
}

bool HaveProgram(const std::string& name) {
  return RunCommand("command -v " + name + " >/dev/null 2>&1");
}

}  // namespace codec_test
