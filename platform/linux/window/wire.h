// Little-endian encoding of the records that travel between the processes of a device.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace platform::win {

// Appends fields to a byte buffer.
class WireWriter {
 public:
  void u32(uint32_t v) {
    for (int i = 0; i < 4; ++i) m_bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
  }
  void u64(uint64_t v) {
    for (int i = 0; i < 8; ++i) m_bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
  }
  void i32(int32_t v) { u32(static_cast<uint32_t>(v)); }
  void i64(int64_t v) { u64(static_cast<uint64_t>(v)); }
  void bytes(const void* data, size_t size) {
    const auto* p = static_cast<const uint8_t*>(data);
    m_bytes.insert(m_bytes.end(), p, p + size);
  }
  // A length-prefixed byte string.
  void text(std::string_view s) {
    u32(static_cast<uint32_t>(s.size()));
    bytes(s.data(), s.size());
  }
  [[nodiscard]] const std::vector<uint8_t>& data() const { return m_bytes; }
  [[nodiscard]] std::vector<uint8_t> take() { return std::move(m_bytes); }

 private:
  std::vector<uint8_t> m_bytes;
};

// Reads fields from received bytes. Reading past the end sets a sticky failure flag and yields
// zeros, so a chain of reads is checked once with ok(); no length field is trusted beyond the
// bytes that are really there.
class WireReader {
 public:
  WireReader(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
  explicit WireReader(const std::vector<uint8_t>& v) : WireReader(v.data(), v.size()) {}

  uint32_t u32() {
    uint32_t v = 0;
    if (!take(4)) return 0;
    for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(m_data[m_pos - 4 + i]) << (8 * i);
    return v;
  }
  uint64_t u64() {
    uint64_t v = 0;
    if (!take(8)) return 0;
    for (int i = 0; i < 8; ++i) v |= static_cast<uint64_t>(m_data[m_pos - 8 + i]) << (8 * i);
    return v;
  }
  int32_t i32() { return static_cast<int32_t>(u32()); }
  int64_t i64() { return static_cast<int64_t>(u64()); }
  // A view of the next size bytes (empty and failed when fewer remain).
  const uint8_t* bytes(size_t size) {
    if (!take(size)) return nullptr;
    return m_data + m_pos - size;
  }
  std::string text() {
    const uint32_t n = u32();
    const uint8_t* p = bytes(n);
    return p ? std::string(reinterpret_cast<const char*>(p), n) : std::string();
  }
  [[nodiscard]] size_t remaining() const { return m_size - m_pos; }
  [[nodiscard]] bool ok() const { return !m_failed; }
  [[nodiscard]] bool atEnd() const { return !m_failed && m_pos == m_size; }

 private:
  bool take(size_t n) {
    if (m_failed || n > m_size - m_pos) {
      m_failed = true;
      return false;
    }
    m_pos += n;
    return true;
  }

  const uint8_t* m_data;
  size_t m_size;
  size_t m_pos = 0;
  bool m_failed = false;
};

}  // namespace platform::win
