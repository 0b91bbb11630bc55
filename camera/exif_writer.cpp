// The EXIF segment writer: directories laid out in writing order, then serialised little-endian.
//
// The layout follows the system's: IFD0 at offset 8 with its values right behind it, then the EXIF,
// interoperability, GPS directories and IFD1, each starting at the value position and keeping its
// own values two bytes behind its next-directory field. Entries are in ascending tag order and
// every value starts on an even offset, as TIFF readers require.
#include "camera/exif_writer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "base/byte_cursor.h"

namespace {

// Field types of a directory entry. They fix the unit its count is given in: one RATIONAL takes
// eight bytes, one LONG four, one SHORT two.
enum : uint16_t {
  TYPE_BYTE = 1,
  TYPE_ASCII = 2,
  TYPE_SHORT = 3,
  TYPE_LONG = 4,
  TYPE_RATIONAL = 5,
  TYPE_UNDEFINED = 7,
};

// Directories in writing order.
enum Dir : int { DIR_IFD0, DIR_EXIF, DIR_INTEROP, DIR_GPS, DIR_IFD1, DIR_COUNT };

// Offsets inside the directories count from the byte-order mark, not from the segment start, so
// this is added only when the size of the whole segment is worked out.
constexpr size_t kTiffStart = 10;  // marker, length, "Exif\0\0"
constexpr size_t kEntryBytes = 12;

// One directory entry before its position is known. The count is kept apart from the value because
// the two can differ: three rationals are count 3 but 24 bytes, and the thumbnail entry has count
// 1 with the whole stream as its value.
struct Entry {
  uint16_t tag = 0;
  uint16_t type = 0;
  uint32_t count = 0;
  std::vector<uint8_t> value;  // inline when at most 4 bytes, else at the value position
  int link = -1;               // the entry holds the offset of this directory instead
  bool blob = false;           // the value lies at the value position whatever its size
};

// Clearing present is enough to remove a directory: its entries may stay, since layout and
// serialising pass over it and drop the links that point to it.
struct Directory {
  std::vector<Entry> entries;
  bool present = false;
};

// An absent directory keeps offset 0, which is never written because links to it are left out.
struct Layout {
  std::array<size_t, DIR_COUNT> offset{};  // TIFF offsets of the directories
  size_t tiffBytes = 0;
};

// Text in the device's multibyte code page (UTF-8); a lone surrogate becomes '?'.
std::string ToMultiByte(const std::u16string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      // Joins a surrogate pair: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, which
      // comes out below as the four bytes F0 9F 98 80. The extra increment skips the low half.
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = '?';
    }
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

// Without fixedCount the count includes a terminating zero. With it the value has exactly that
// many bytes: shorter text is zero-filled, longer text is cut, and text that fills it leaves no
// room for a terminator.
void AddAscii(Directory& dir, uint16_t tag, const std::string& text, uint32_t fixedCount = 0) {
  const uint32_t count = fixedCount != 0 ? fixedCount : static_cast<uint32_t>(text.size() + 1);
  Entry e{tag, TYPE_ASCII, count, std::vector<uint8_t>(count, 0)};
  std::memcpy(e.value.data(), text.data(), std::min<size_t>(text.size(), count));
  dir.entries.push_back(std::move(e));
}

void AddText(Directory& dir, uint16_t tag, const std::u16string& text) {
  if (!text.empty()) AddAscii(dir, tag, ToMultiByte(text));
}

// A negative value means "not set" and leaves the tag out, so callers need no check of their own.
// AddLong and AddRational follow the same rule.
void AddShort(Directory& dir, uint16_t tag, int value) {
  if (value < 0) return;
  const auto v = static_cast<uint16_t>(value);
  dir.entries.push_back({tag, TYPE_SHORT, 1, {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)}});
}

std::vector<uint8_t> Le32(uint32_t v) {
  return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
          static_cast<uint8_t>(v >> 24)};
}

void AddLong(Directory& dir, uint16_t tag, int value) {
  if (value < 0) return;
  dir.entries.push_back({tag, TYPE_LONG, 1, Le32(static_cast<uint32_t>(value))});
}

// Whole numbers over 1.
void AddRationals(Directory& dir, uint16_t tag, std::initializer_list<uint32_t> values) {
  Entry e{tag, TYPE_RATIONAL, static_cast<uint32_t>(values.size()), {}};
  // Each number becomes eight bytes, numerator then denominator: 72 is stored as 48 00 00 00 01 00
  // 00 00.
  for (uint32_t v : values) {
    const auto n = Le32(v);
    const auto d = Le32(1);
    e.value.insert(e.value.end(), n.begin(), n.end());
    e.value.insert(e.value.end(), d.begin(), d.end());
  }
  dir.entries.push_back(std::move(e));
}

void AddRational(Directory& dir, uint16_t tag, int value) {
  if (value >= 0) AddRationals(dir, tag, {static_cast<uint32_t>(value)});
}

void AddUndefined4(Directory& dir, uint16_t tag, std::array<uint8_t, 4> bytes) {
  dir.entries.push_back({tag, TYPE_UNDEFINED, 4, {bytes.begin(), bytes.end()}});
}

// The zero is only a placeholder. The target's offset is unknown until the layout is computed, so
// Serialise looks it up through link.
void AddLink(Directory& dir, uint16_t tag, Dir target) {
  Entry e{tag, TYPE_LONG, 1, Le32(0)};
  e.link = target;
  dir.entries.push_back(std::move(e));
}

// Only the date part is tested, because a time of 00:00:00 is a valid midnight.
bool HasDate(const SYSTEMTIME& t) {
  return t.wYear != 0 && t.wMonth != 0 && t.wDay != 0;
}

std::string DateText(const SYSTEMTIME& t) {
  char text[64];
  std::snprintf(text, sizeof text, "%04u:%02u:%02u %02u:%02u:%02u", unsigned{t.wYear}, unsigned{t.wMonth},
                unsigned{t.wDay}, unsigned{t.wHour}, unsigned{t.wMinute}, unsigned{t.wSecond});
  return text;
}

void AddDate(Directory& dir, uint16_t tag, const SYSTEMTIME& t) {
  // The form "2024:03:05 07:08:09" has 19 characters, and the terminating zero makes 20.
  if (HasDate(t)) AddAscii(dir, tag, DateText(t), 20);
}

// Four characters, cut or padded with zeros.
std::array<uint8_t, 4> Chars4(const std::u16string& text) {
  std::array<uint8_t, 4> out{};
  const std::string mb = ToMultiByte(text);
  for (size_t i = 0; i < 4 && i < mb.size(); ++i) out[i] = static_cast<uint8_t>(mb[i]);
  return out;
}

// Whole degrees, minutes and seconds of |angle|, each truncated.
std::array<uint32_t, 3> Dms(double angle) {
  const double a = std::fabs(angle);
  const double d = std::trunc(a);
  const double minutes = (a - d) * 60.0;
  const double m = std::trunc(minutes);
  const double s = std::trunc((minutes - m) * 60.0);
  return {static_cast<uint32_t>(d), static_cast<uint32_t>(m), static_cast<uint32_t>(s)};
}

// Must hold before Dms is called, whose conversions to uint32_t are undefined for values that do
// not fit.
bool UsablePosition(const ExifGpsPosition& gps) {
  return std::isfinite(gps.dLatitude) && std::isfinite(gps.dLongitude) && std::fabs(gps.dLatitude) <= 90.0 &&
         std::fabs(gps.dLongitude) <= 180.0;
}

// Requires a non-null pGps that passed UsablePosition; BuildDirectories calls it only under that
// condition.
void BuildGps(Directory& dir, const ExifData& data) {
  const ExifGpsPosition& gps = *data.pGps;
  dir.entries.push_back({0x0000, TYPE_BYTE, 4, {2, 2, 0, 0}});
  // A position on the equator or the prime meridian counts as north or east.
  AddAscii(dir, 0x0001, gps.dLatitude >= 0 ? "N" : "S", 2);
  const auto lat = Dms(gps.dLatitude);
  AddRationals(dir, 0x0002, {lat[0], lat[1], lat[2]});
  AddAscii(dir, 0x0003, gps.dLongitude >= 0 ? "E" : "W", 2);
  const auto lon = Dms(gps.dLongitude);
  AddRationals(dir, 0x0004, {lon[0], lon[1], lon[2]});
  AddRationals(dir, 0x0007, {gps.stUtc.wHour, gps.stUtc.wMinute, gps.stUtc.wSecond});
  if (!data.strGpsMapDatum.empty()) AddAscii(dir, 0x0012, ToMultiByte(data.strGpsMapDatum), 11);
  // The system's date form: no zero padding and a closing period, cut or padded to 11 bytes.
  char date[32];
  // 5 March 2024 becomes "2024:3:5.", nine characters and two zeros, while "2024:12:31." fills all
  // 11 bytes.
  std::snprintf(date, sizeof date, "%u:%u:%u.", unsigned{gps.stUtc.wYear}, unsigned{gps.stUtc.wMonth},
                unsigned{gps.stUtc.wDay});
  AddAscii(dir, 0x001D, date, 11);
}

// The thumbnail's bytes up to and including its last end-of-image marker; empty when it is not a
// complete JPEG stream.
std::span<const uint8_t> ThumbnailStream(const ExifData& data) {
  if (data.pThumbnail == nullptr || data.nThumbCompression != EXIF_COMPRESSION_JPEG ||
      data.nThumbnailBytes < 4)
    return {};
  const std::span<const uint8_t> bytes(data.pThumbnail, data.nThumbnailBytes);
  if (bytes[0] != 0xFF || bytes[1] != 0xD8) return {};
  // Searching from the back drops padding after the stream: with the last FF D9 at bytes 900 and
  // 901 of a 1000-byte buffer, 902 bytes are kept. Stopping at 4 keeps the end marker from
  // overlapping the two start bytes.
  for (size_t end = bytes.size(); end >= 4; --end) {
    if (bytes[end - 2] == 0xFF && bytes[end - 1] == 0xD9) return bytes.first(end);
  }
  return {};
}

// Nothing sorts the entries later, so the order of the calls here is the order in the file. A new
// tag has to be inserted at its ascending place.
std::array<Directory, DIR_COUNT> BuildDirectories(const ExifData& data) {
  std::array<Directory, DIR_COUNT> dirs;
  const bool bGps = data.pGps != nullptr && UsablePosition(*data.pGps);
  const bool bInterop = data.pInterop != nullptr && !data.pInterop->strIndex.empty();
  const std::span<const uint8_t> thumb = ThumbnailStream(data);

  Directory& ifd0 = dirs[DIR_IFD0];
  ifd0.present = true;
  AddText(ifd0, 0x010E, data.strImageDescription);
  AddText(ifd0, 0x010F, data.strMake);
  AddText(ifd0, 0x0110, data.strModel);
  AddShort(ifd0, 0x0112, data.nOrientation);
  AddRational(ifd0, 0x011A, data.nXResolution);
  AddRational(ifd0, 0x011B, data.nYResolution);
  AddShort(ifd0, 0x0128, data.nResolutionUnit);
  AddText(ifd0, 0x0131, data.strSoftware);
  AddDate(ifd0, 0x0132, data.timeDateTime);
  AddText(ifd0, 0x013B, data.strArtist);
  AddShort(ifd0, 0x0213, data.nYCbCrPositioning);
  AddText(ifd0, 0x8298, data.strRightsNotice);
  // This link is unconditional because the EXIF directory is always present and is not among those
  // WriteExifData may drop.
  AddLink(ifd0, 0x8769, DIR_EXIF);
  if (bGps) AddLink(ifd0, 0x8825, DIR_GPS);

  Directory& exif = dirs[DIR_EXIF];
  exif.present = true;
  AddRational(exif, 0x829A, data.nExposureTime);
  AddRational(exif, 0x829D, data.nFNumber);
  AddUndefined4(exif, 0x9000, Chars4(data.strExifVersion));
  AddDate(exif, 0x9003, data.timeOriginal);
  AddDate(exif, 0x9004, data.timeOriginal);
  AddUndefined4(exif, 0x9101, {1, 2, 3, 0});  // Y, Cb, Cr
  AddShort(exif, 0x9209, data.nFlash);
  // These are the characters "0100", not the numbers 0 and 1.
  AddUndefined4(exif, 0xA000, {'0', '1', '0', '0'});
  if (data.nColorSpace == EXIF_COLOR_SPACE_SRGB || data.nColorSpace == EXIF_COLOR_SPACE_UNCALIBRATED)
    AddShort(exif, 0xA001, data.nColorSpace);
  AddLong(exif, 0xA002, data.nPixelXDimension);
  AddLong(exif, 0xA003, data.nPixelYDimension);
  if (bInterop) AddLink(exif, 0xA005, DIR_INTEROP);

  if (bInterop) {
    Directory& interop = dirs[DIR_INTEROP];
    interop.present = true;
    // Four bytes fit inline: a three-letter index such as "R98" plus its zero.
    AddAscii(interop, 0x0001, ToMultiByte(data.pInterop->strIndex), 4);
    AddUndefined4(interop, 0x0002, {'0', '1', '0', '0'});
    AddLong(interop, 0x1001, data.pInterop->nRelatedWidth);
    AddLong(interop, 0x1002, data.pInterop->nRelatedHeight);
  }

  if (bGps) {
    dirs[DIR_GPS].present = true;
    BuildGps(dirs[DIR_GPS], data);
  }

  if (!thumb.empty()) {
    Directory& ifd1 = dirs[DIR_IFD1];
    ifd1.present = true;
    AddShort(ifd1, 0x0103, data.nThumbCompression);
    AddRational(ifd1, 0x011A, data.nXResolution);
    AddRational(ifd1, 0x011B, data.nYResolution);
    AddShort(ifd1, 0x0128, data.nResolutionUnit);
    // JPEGInterchangeFormat: the offset of the thumbnail, whose bytes are this entry's value.
    Entry format{0x0201, TYPE_LONG, 1, std::vector<uint8_t>(thumb.begin(), thumb.end())};
    // Forces the bytes out of line even if the stream were only four bytes long, so that the
    // entry's own field always holds an offset.
    format.blob = true;
    ifd1.entries.push_back(std::move(format));
    // The exact stream length, without the padding byte that may follow an odd-sized value.
    AddLong(ifd1, 0x0202, static_cast<int>(thumb.size()));
  }
  return dirs;
}

// An entry whose value lies at the value position (the thumbnail bytes of 0x0201 too).
bool OutOfLine(const Entry& e) {
  return e.link < 0 && (e.blob || e.value.size() > 4);
}

// Leaves out links to absent directories. Serialise skips the same entries, and the two tests must
// agree or the written count and the value offsets would be wrong.
size_t EntryCount(const Directory& dir, const std::array<Directory, DIR_COUNT>& dirs) {
  size_t n = 0;
  for (const Entry& e : dir.entries) n += (e.link < 0 || dirs[e.link].present) ? 1 : 0;
  return n;
}

Layout ComputeLayout(const std::array<Directory, DIR_COUNT>& dirs) {
  Layout layout;
  // The TIFF header takes eight bytes: byte order, the number 42 and the offset of IFD0.
  size_t pos = 8;
  for (int d = 0; d < DIR_COUNT; ++d) {
    if (!dirs[d].present) continue;
    layout.offset[d] = pos;
    // Count field, entries, next-directory field and, except in IFD0, two spare bytes. An IFD0
    // with three entries takes 2 + 36 + 4 = 42 bytes, so its values start at offset 50.
    pos += 2 + kEntryBytes * EntryCount(dirs[d], dirs) + 4 + (d == DIR_IFD0 ? 0 : 2);
    for (const Entry& e : dirs[d].entries) {
      // An odd-sized value is followed by one zero byte, so 11 bytes occupy 12 and the next value
      // stays even.
      if (OutOfLine(e)) pos += e.value.size() + (e.value.size() & 1);
    }
  }
  layout.tiffBytes = pos;
  return layout;
}

size_t SegmentBytes(const Layout& layout) {
  const size_t size = kTiffStart + layout.tiffBytes;
  return size + (size & 1);
}

// Walks the directories exactly as ComputeLayout does. A change to the size of anything written
// here must be made there too, or the stored offsets point to the wrong place.
void Serialise(const std::array<Directory, DIR_COUNT>& dirs, const Layout& layout, size_t segmentBytes,
               ByteWriter& w) {
  w.u8(0xFF);
  w.u8(0xE1);
  // The JPEG length counts its own two bytes but not the marker, and is big-endian, unlike the
  // data after the header: a segment of 0x0200 bytes stores 01 FE.
  const size_t length = segmentBytes - 2;
  w.u8(static_cast<uint8_t>(length >> 8));
  w.u8(static_cast<uint8_t>(length));
  for (char c : {'E', 'x', 'i', 'f', '\0', '\0'}) w.u8(static_cast<uint8_t>(c));
  w.u8(0x49);  // "II": Intel order
  w.u8(0x49);
  w.u16(0x002A);
  w.u32(8);
  for (int d = 0; d < DIR_COUNT; ++d) {
    const Directory& dir = dirs[d];
    if (!dir.present) continue;
    const size_t count = EntryCount(dir, dirs);
    // Runs ahead of the writer: the entries need the offsets of values that are written only after
    // the whole table.
    size_t valuePos = layout.offset[d] + 2 + kEntryBytes * count + 4 + (d == DIR_IFD0 ? 0 : 2);
    w.u16(static_cast<uint16_t>(count));
    for (const Entry& e : dir.entries) {
      if (e.link >= 0 && !dirs[e.link].present) continue;
      w.u16(e.tag);
      w.u16(e.type);
      w.u32(e.count);
      if (e.link >= 0) {
        w.u32(static_cast<uint32_t>(layout.offset[e.link]));
      } else if (OutOfLine(e)) {
        w.u32(static_cast<uint32_t>(valuePos));
        valuePos += e.value.size() + (e.value.size() & 1);
      } else {
        // Short values sit at the front of the four-byte field: a SHORT of 6 is written as 06 00
        // 00 00.
        w.bytes(e.value);
        w.zeros(4 - e.value.size());
      }
    }
    // Only IFD0 chains to a next directory, the thumbnail's. The others are reached through links
    // and end with 0.
    w.u32(d == DIR_IFD0 && dirs[DIR_IFD1].present ? static_cast<uint32_t>(layout.offset[DIR_IFD1]) : 0);
    if (d != DIR_IFD0) w.zeros(2);
    // Must visit the values in the same order as the entry loop above, which has already handed
    // out their offsets.
    for (const Entry& e : dir.entries) {
      if (!OutOfLine(e)) continue;
      w.bytes(e.value);
      w.zeros(e.value.size() & 1);
    }
  }
  w.zeros(segmentBytes - w.position());
}

}  // namespace

bool ExifGpsFromPositionRecord(const void* pRecord, size_t cbRecord, ExifGpsPosition* pOut) {
  if (pRecord == nullptr || pOut == nullptr || cbRecord < EXIF_GPS_RECORD_PREFIX) return false;
  const auto* p = static_cast<const uint8_t*>(pRecord);
  // Only a whole record of the known layout, with its time and both coordinates valid.
  ByteReader head(std::span<const uint8_t>(p, 12));
  const uint32_t version = head.u32();
  const uint32_t size = head.u32();
  const uint32_t valid = head.u32();
  if (version != 1 || size != EXIF_GPS_RECORD_BYTES ||
      (valid & EXIF_GPS_NEEDED_FIELDS) != EXIF_GPS_NEEDED_FIELDS)
    return false;
  ByteReader time(std::span<const uint8_t>(p + 16, 16));
  ExifGpsPosition gps{};
  gps.stUtc.wYear = time.u16();
  gps.stUtc.wMonth = time.u16();
  gps.stUtc.wDayOfWeek = time.u16();
  gps.stUtc.wDay = time.u16();
  gps.stUtc.wHour = time.u16();
  gps.stUtc.wMinute = time.u16();
  gps.stUtc.wSecond = time.u16();
  gps.stUtc.wMilliseconds = time.u16();
  // The record is the platform's own structure in memory: its doubles are native.
  std::memcpy(&gps.dLatitude, p + 32, sizeof(double));
  std::memcpy(&gps.dLongitude, p + 40, sizeof(double));
  if (!UsablePosition(gps)) return false;
  *pOut = gps;
  return true;
}

// Returns the number of bytes written, or 0 when even the mandatory directories do not fit.
size_t WriteExifData(const ExifData& data, std::span<uint8_t> out) {
  std::array<Directory, DIR_COUNT> dirs = BuildDirectories(data);
  const size_t space = std::min(out.size(), EXIF_SEGMENT_MAX_BYTES);
  Layout layout = ComputeLayout(dirs);
  // When space is short, the thumbnail goes first, then interoperability, then GPS, stopping as
  // soon as the rest fits. The layout is recomputed each time because both the offsets and the
  // number of links change.
  for (Dir optional : {DIR_IFD1, DIR_INTEROP, DIR_GPS}) {
    if (SegmentBytes(layout) <= space) break;
    dirs[optional].present = false;
    layout = ComputeLayout(dirs);
  }
  const size_t segmentBytes = SegmentBytes(layout);
  if (segmentBytes > space) return 0;
  ByteWriter writer(out.first(segmentBytes));
  Serialise(dirs, layout, segmentBytes, writer);
  // The position check catches a mismatch between the computed layout and what was really written.
  return writer.ok() && writer.position() == segmentBytes ? segmentBytes : 0;
}

ExifData PictureExifData(const ExifPictureFields& fields) {
  ExifData data;
  data.strMake = fields.strMake;
  data.strModel = fields.strModel;
  data.timeDateTime = fields.stLocalTime;
  data.strArtist = fields.strArtist;
  data.strExifVersion = fields.strExifVersion;
  data.timeOriginal = fields.stLocalTime;
  data.nFlash = fields.bFlash ? 1 : 0;
  data.nPixelXDimension = fields.nWidth;
  data.nPixelYDimension = fields.nHeight;
  // Only 1 and 0xFFFF are written; anything else leaves the tag out.
  data.nColorSpace = fields.dwColorSpace <= 0xFFFF ? static_cast<int>(fields.dwColorSpace) : EXIF_ABSENT;
  data.pGps = fields.pGps;
  data.pInterop = fields.pInterop;
  data.pThumbnail = fields.pThumbnail;
  data.nThumbnailBytes = fields.pThumbnail != nullptr ? fields.nThumbnailBytes : 0;
  return data;
}
