// Bounds-checked little-endian reader and writer for records that land in files or cross processes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

// Writes into a fixed span; a write past the end sets the sticky overflow flag and writes nothing,
// so a whole chain of writes is checked once at the end.
class ByteWriter {
 public:
  explicit ByteWriter(std::span<uint8_t> out) : m_out(out) {}

  void u8(uint8_t v) { put(v, 1); }
  void u16(uint16_t v) { put(v, 2); }
  void u32(uint32_t v) { put(v, 4); }
  void i16(int16_t v) { put(static_cast<uint16_t>(v), 2); }
  void i32(int32_t v) { put(static_cast<uint32_t>(v), 4); }
  void u64(uint64_t v) { put(v, 8); }
  void bytes(std::span<const uint8_t> data) {
    if (!reserve(data.size())) return;
    for (uint8_t b : data) m_out[m_pos++] = b;
  }
  void zeros(size_t count) {
    if (!reserve(count)) return;
    for (size_t i = 0; i < count; ++i) m_out[m_pos++] = 0;
  }
  // Overwrites 4 bytes at an earlier position (sizes and offsets known only later).
  void patchU32(size_t at, uint32_t v) {
    if (at > m_out.size() || m_out.size() - at < 4) {
      m_overflow = true;
      return;
    }
    for (int i = 0; i < 4; ++i) m_out[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
  }

  size_t position() const { return m_pos; }
  bool overflow() const { return m_overflow; }
  bool ok() const { return !m_overflow; }

 private:
  bool reserve(size_t n) {
    if (m_overflow || m_out.size() - m_pos < n) {
      m_overflow = true;
      return false;
    }
    return true;
  }
  void put(uint64_t v, size_t n) {
    if (!reserve(n)) return;
    for (size_t i = 0; i < n; ++i) m_out[m_pos++] = static_cast<uint8_t>(v >> (8 * i));
  }

  std::span<uint8_t> m_out;
  size_t m_pos = 0;
  bool m_overflow = false;
};

// Reads from a fixed span; a read past the end returns 0 and sets the sticky overflow flag.
class ByteReader {
 public:
  explicit ByteReader(std::span<const uint8_t> in) : m_in(in) {}

  uint8_t u8() { return static_cast<uint8_t>(get(1)); }
  uint16_t u16() { return static_cast<uint16_t>(get(2)); }
  uint32_t u32() { return static_cast<uint32_t>(get(4)); }
  int16_t i16() { return static_cast<int16_t>(get(2)); }
  int32_t i32() { return static_cast<int32_t>(static_cast<uint32_t>(get(4))); }
  uint64_t u64() { return get(8); }
  void skip(size_t n) {
    if (m_overflow || m_in.size() - m_pos < n) {
      m_overflow = true;
      return;
    }
    m_pos += n;
  }
  std::span<const uint8_t> bytes(size_t n) {
    if (m_overflow || m_in.size() - m_pos < n) {
      m_overflow = true;
      return {};
    }
    auto s = m_in.subspan(m_pos, n);
    m_pos += n;
    return s;
  }

  size_t position() const { return m_pos; }
  size_t remaining() const { return m_in.size() - m_pos; }
  bool overflow() const { return m_overflow; }
  bool ok() const { return !m_overflow; }

 private:
  uint64_t get(size_t n) {
    if (m_overflow || m_in.size() - m_pos < n) {
      m_overflow = true;
      return 0;
    }
    uint64_t v = 0;
    for (size_t i = 0; i < n; ++i) v |= static_cast<uint64_t>(m_in[m_pos++]) << (8 * i);
    return v;
  }

  std::span<const uint8_t> m_in;
  size_t m_pos = 0;
  bool m_overflow = false;
};
