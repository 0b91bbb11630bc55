// Stored form of the preferences block: 43 little-endian 32-bit slots.
#include "app/preference_values.h"

#include "base/byte_cursor.h"

// Turns the preferences block into a fixed 172-byte image and back, field by field, so the stored
// form does not depend on struct padding or on the machine's byte order. Both methods walk the
// same chain in the same order, and that order is the format: a field added, dropped or moved in
// one has to change in the other too. The block carries no version or field tags, so blocks
// already stored are understood by position alone.
PreferenceValues::Bytes PreferenceValues::Serialize() const {
  Bytes out{};
  ByteWriter w(out);
  w.i32(nVideoFrameRate);
  w.i32(nBrightnessMain);
  w.i32(nBrightnessSecond);
  for (int32_t v : anDefaultLevel) w.i32(v);
  for (int32_t v : anLevel) w.i32(v);
  w.i32(nReserved);
  for (int32_t v : anPresetLevel) w.i32(v);
  w.i32(nSportIntervalMs);
  w.i32(nBurstIntervalMs);
  w.i32(nAudioSampleRate);
  // Eight single bytes fill slots 24 and 25, counted from 0: they start at byte 96, and the 32-bit
  // fields go on at byte 104.
  w.u8(byVideoFormat);
  w.u8(byAudioBits);
  w.u8(byZoomIndex);
  w.u8(static_cast<uint8_t>(chJpegQuality));
  w.u8(byFlicker);
  w.u8(byColorProperty);
  w.u8(byWhiteBalance);
  w.u8(byEffect);
  w.i32(nImageFileNumber);
  w.i32(nGpsFileNumber);
  w.i32(nVideoFileNumber);
  w.i32(nImageFolderNumber);
  w.i32(nVideoFolderNumber);
  w.i32(nFolderDate);
  w.i16(nCaptureSizeCode);
  w.i16(nVideoSizeCode);
  w.u32(dwCaptureFlags);
  w.u32(dwModeParams);
  w.i32(nOverlayRatio);
  w.u32(dwViewFlags);
  w.i32(bKeepBacklight);
  w.u32(dwMetering);
  w.i32(nPositionMaxAgeMs);
  w.i32(bQuickSendContact);
  w.u32(dwShootOption);
  w.i32(bQuickSendVideoShare);
  // Every slot is written: a shorter or longer chain is a layout fault, caught by the tests.
  return out;
}

bool PreferenceValues::Deserialize(std::span<const uint8_t> bytes) {
  if (bytes.size() != kSize) return false;
  ByteReader r(bytes);
  // The fields are collected in v, which replaces the object only after the last check below.
  PreferenceValues v;
  v.nVideoFrameRate = r.i32();
  v.nBrightnessMain = r.i32();
  v.nBrightnessSecond = r.i32();
  for (int32_t& x : v.anDefaultLevel) x = r.i32();
  for (int32_t& x : v.anLevel) x = r.i32();
  v.nReserved = r.i32();
  for (int32_t& x : v.anPresetLevel) x = r.i32();
  v.nSportIntervalMs = r.i32();
  v.nBurstIntervalMs = r.i32();
  v.nAudioSampleRate = r.i32();
  v.byVideoFormat = r.u8();
  v.byAudioBits = r.u8();
  v.byZoomIndex = r.u8();
  v.chJpegQuality = static_cast<char>(r.u8());
  v.byFlicker = r.u8();
  v.byColorProperty = r.u8();
  v.byWhiteBalance = r.u8();
  v.byEffect = r.u8();
  v.nImageFileNumber = r.i32();
  v.nGpsFileNumber = r.i32();
  v.nVideoFileNumber = r.i32();
  v.nImageFolderNumber = r.i32();
  v.nVideoFolderNumber = r.i32();
  v.nFolderDate = r.i32();
  v.nCaptureSizeCode = r.i16();
  v.nVideoSizeCode = r.i16();
  v.dwCaptureFlags = r.u32();
  v.dwModeParams = r.u32();
  v.nOverlayRatio = r.i32();
  v.dwViewFlags = r.u32();
  v.bKeepBacklight = r.i32();
  v.dwMetering = r.u32();
  v.nPositionMaxAgeMs = r.i32();
  v.bQuickSendContact = r.i32();
  v.dwShootOption = r.u32();
  v.bQuickSendVideoShare = r.i32();
  // Bytes left over would mean that this chain is shorter than the stored layout, even if each
  // single read went well.
  if (!r.ok() || r.remaining() != 0) return false;
  *this = v;
  return true;
}
