// DecodeJpegFile on good, cut and hostile streams; the streams come from the platform's encoder.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "media/jpeg_file_decoder.h"
#include "platform/jpeg_decoder.h"
#include "platform/jpeg_encoder.h"

namespace {

// A picture whose luma runs across (x * 4) and whose chroma is flat, encoded at top quality.
std::vector<BYTE> EncodeJpeg(int nWidth, int nHeight, DWORD dwSampling) {
  // The casts to size_t come before the multiplication, so the buffer size is not computed in int.
  std::vector<BYTE> rgb(static_cast<size_t>(nWidth) * static_cast<size_t>(nHeight) * 3);
  for (int y = 0; y < nHeight; ++y)
    for (int x = 0; x < nWidth; ++x)
      for (int c = 0; c < 3; ++c) rgb[(static_cast<size_t>(y) * nWidth + x) * 3 + c] = static_cast<BYTE>((x * 4) & 0xFF);
  // Value-initialising the settings leaves each field that is not assigned below at zero.
  JpegEncoderSettings s{};
  s.nWidth = static_cast<DWORD>(nWidth);
  s.nHeight = static_cast<DWORD>(nHeight);
  s.nBitsPerSample = 8;
  s.nInputType = JPEGENC_INPUT_RGB888;
  s.nQuality = 100;
  s.nSampling = dwSampling;
  s.nMode = 2;
  JpegImageEncoder* pEncoder = nullptr;
  // An ASSERT would not compile here, since gtest's fatal checks need a function that returns
  // void. The null check below therefore ends the helper by hand, with an empty stream.
  EXPECT_EQ(gCreateJpegImageEncoder(&pEncoder, &s, FALSE), JPEGENC_OK);
  if (!pEncoder) return {};
  // nBytes carries the buffer's capacity into the encoder and the length of the stream out of it;
  // the resize below then drops the unused tail. For 64 x 48 the capacity is 9216 + 65536 = 74752
  // bytes.
  std::vector<BYTE> out(rgb.size() + 65536);
  DWORD nBytes = static_cast<DWORD>(out.size());
  EXPECT_EQ(pEncoder->pfnEncode(pEncoder, rgb.data(), out.data(), &nBytes), JPEGENC_OK);
  pEncoder->pfnRelease(pEncoder);
  out.resize(nBytes);
  return out;
}

// The start-of-frame segment's height and width fields.
size_t FrameSizeOffset(const std::vector<BYTE>& jpeg) {
  // The search starts behind the two bytes of the start-of-image marker. From the marker FF C0 the
  // offset steps over the marker (2 bytes), the segment length (2) and the sample precision (1).
  // The loop bound keeps the four size bytes, i + 5 to i + 8, inside the stream.
  for (size_t i = 2; i + 9 < jpeg.size(); ++i)
    if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC0) return i + 5;
  // Zero can mean "not found" because the smallest offset the loop can return is 7.
  return 0;
}

TEST(DecodeJpegFile, GoodPicturesKeepTheirLumaAndPackToEvenSizes) {
  struct Case {
    int w, h;
    DWORD sampling;
    int dw, dh;
    DWORD format;
  } const cases[] = {
      {64, 48, JPEGENC_SAMPLING_420, 64, 48, DECODED_YUV420_PLANAR},
      {64, 48, JPEGENC_SAMPLING_422, 64, 48, DECODED_YUV422_PLANAR},
      // Odd sides: the planes hold the even part, packed rows without the last column.
      {37, 21, JPEGENC_SAMPLING_420, 36, 20, DECODED_YUV420_PLANAR},
      {37, 21, JPEGENC_SAMPLING_422, 36, 20, DECODED_YUV422_PLANAR},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " sampling " << c.sampling);
    const std::vector<BYTE> jpeg = EncodeJpeg(c.w, c.h, c.sampling);
    DecodedPicture picture;
    ASSERT_EQ(DecodeJpegFile(jpeg.data(), jpeg.size(), picture), 1);
    EXPECT_EQ(picture.nWidth, c.dw);
    EXPECT_EQ(picture.nHeight, c.dh);
    EXPECT_EQ(picture.dwFormat, c.format);
    // 4:2:2 halves the chroma only across, 4:2:0 also halves its rows. For the 37 x 21 picture,
    // decoded as 36 x 20, that makes 720 + 2 * 18 * 20 = 1440 bytes against 720 + 2 * 18 * 10 =
    // 1080.
    const size_t nChromaRows = c.format == DECODED_YUV422_PLANAR ? c.dh : c.dh / 2;
    ASSERT_EQ(picture.planes.size(), static_cast<size_t>(c.dw * c.dh) + 2 * (c.dw / 2) * nChromaRows);
    // Grey input: luma follows the ramp (JPEG's loss within a named tolerance), chroma is neutral.
    constexpr int kLumaTolerance = 6;
    constexpr int kChromaTolerance = 3;
    // The widest case ends at x = 63 with the value 252, so the ramp does not wrap and has no
    // sharp edge for the compression to blur.
    for (int y = 0; y < c.dh; ++y)
      for (int x = 0; x < c.dw; x += 7)
        ASSERT_NEAR(picture.Y()[y * c.dw + x], (x * 4) & 0xFF, kLumaTolerance) << x << "," << y;
    for (size_t i = 0; i < picture.ChromaBytes(); ++i) {
      ASSERT_NEAR(picture.U()[i], 128, kChromaTolerance);
      ASSERT_NEAR(picture.V()[i], 128, kChromaTolerance);
    }
  }
}

TEST(DecodeJpegFile, CutDamagedAndHostileStreamsFail) {
  const std::vector<BYTE> good = EncodeJpeg(64, 48, JPEGENC_SAMPLING_420);
  // The length check makes the 40-byte case below a real cut, and leaves the half stream with at
  // least 100 bytes.
  ASSERT_GT(good.size(), 200u);
  const size_t nSof = FrameSizeOffset(good);
  ASSERT_NE(nSof, 0u);
  // Each call patches a fresh copy of the good stream, so the cases stay independent. The fields
  // are big-endian with the height first: 2048 x 1536 is written as 06 00 08 00.
  auto withSize = [&](int w, int h) {
    std::vector<BYTE> v = good;
    v[nSof] = static_cast<BYTE>(h >> 8);
    v[nSof + 1] = static_cast<BYTE>(h);
    v[nSof + 2] = static_cast<BYTE>(w >> 8);
    v[nSof + 3] = static_cast<BYTE>(w);
    return v;
  };
  struct Case {
    const char* name;
    std::vector<BYTE> data;
  } const cases[] = {
      {"cut in the middle of the scan", std::vector<BYTE>(good.begin(), good.begin() + good.size() / 2)},
      {"cut inside the header", std::vector<BYTE>(good.begin(), good.begin() + 40)},
      {"not a JPEG", std::vector<BYTE>(500, 0x5A)},
      {"sides past the library's limit", withSize(65535, 65535)},
      {"sides the library takes, planes past the decode's budget", withSize(16000, 16000)},
      {"a size larger than the scan behind it", withSize(2048, 1536)},
      {"one column: no chroma pair", withSize(1, 48)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DecodedPicture picture;
    EXPECT_EQ(DecodeJpegFile(c.data.data(), c.data.size(), picture), 0);
    EXPECT_TRUE(picture.planes.empty());
  }
  DecodedPicture picture;
  // A null pointer is refused even when the length beside it claims ten bytes.
  EXPECT_EQ(DecodeJpegFile(nullptr, 10, picture), 0);
}

TEST(JpegDecoderLibrary, ReportsTheHeaderAndRefusesArguments) {
  const std::vector<BYTE> jpeg = EncodeJpeg(37, 21, JPEGENC_SAMPLING_422);
  JpegDecoder* pDecoder = nullptr;
  JpegDecoderInfo info{};
  ASSERT_EQ(gCreateJpegDecoder(&pDecoder, jpeg.data(), static_cast<DWORD>(jpeg.size()), &info, nullptr, nullptr),
            JPEGDEC_OK);
  EXPECT_EQ(info.nWidth, 37u);
  EXPECT_EQ(info.nHeight, 21u);
  EXPECT_EQ(info.nDecodedWidth, 36u);
  EXPECT_EQ(info.nDecodedHeight, 20u);
  EXPECT_EQ(info.nChromaLayout, JPEGDEC_CHROMA_422);
  pDecoder->pfnRelease(pDecoder);
  // The fifth argument has to be null; a pointer to even a zero value is an argument error.
  int reserved = 0;
  EXPECT_EQ(gCreateJpegDecoder(&pDecoder, jpeg.data(), static_cast<DWORD>(jpeg.size()), &info, &reserved, nullptr),
            JPEGDEC_ERROR_ARGUMENT);
  // pDecoder still held the released decoder before this second call, so the check proves that a
  // failed create clears the caller's pointer.
  EXPECT_EQ(pDecoder, nullptr);
}

}  // namespace
