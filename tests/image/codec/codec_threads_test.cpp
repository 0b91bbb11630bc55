// Decoders on several threads at once: each with its own decoder, stream and error frames.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "image/codec/codec_support.h"
#include "support/gif_writer.h"

namespace codec_test {
namespace {

TEST(CodecThreads, ParallelDecodesOfDifferentPicturesStayApart) {
  constexpr int kThreads = 4;
  std::vector<std::vector<uint8_t>> files;
  std::vector<PlainGif> expected;
  for (int t = 0; t < kThreads; ++t) {
    GifLayout desc = SimpleGif(60 + t, 40, 16 << t, NoisePixels(60 + t, 40, 16 << t, static_cast<uint32_t>(t)));
    desc.frames[0].interlaced = (t % 2) != 0;
    files.push_back(WriteGif(desc));
    expected.push_back(Expected(desc));
  }
  // A damaged copy of each: its error must reach only its own thread's frame.
  std::vector<std::vector<uint8_t>> damaged = files;
  for (auto& bytes : damaged) bytes.resize(bytes.size() - 30);

  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < 10; ++round) {
        const auto decoded = DecodeWithCodec(files[static_cast<size_t>(t)]);
        if (!decoded || decoded->frames[0].pixels != expected[static_cast<size_t>(t)].frames[0].pixels)
          ++failures;
        Raised raised;
        if (DecodeWithCodec(damaged[static_cast<size_t>(t)], &raised) || raised.id == 0) ++failures;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(failures.load(), 0);
}

}  // namespace
}  // namespace codec_test
