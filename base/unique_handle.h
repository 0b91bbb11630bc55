// Move-only owners of the platform's handles: events, threads, files, GDI objects, DCs, registry keys.
#pragma once

#include <cstddef>
#include <utility>

#include "platform/gdi.h"
#include "platform/kernel.h"
#include "platform/registry.h"
#include "platform/windef.h"

// Owns one handle of a kind and closes it with the kind's close function when reset or destroyed.
// Traits give the handle type, its invalid values and the close call. Raw handles leave the owner
// only for the call that uses them (get) or when ownership is handed on (release).
template <typename Traits>
class UniqueHandle {
 public:
  using Handle = typename Traits::Handle;

  UniqueHandle() = default;
  explicit UniqueHandle(Handle h) : m_h(h) {}
  ~UniqueHandle() { reset(); }
  UniqueHandle(const UniqueHandle&) = delete;
  UniqueHandle& operator=(const UniqueHandle&) = delete;
  UniqueHandle(UniqueHandle&& other) noexcept : m_h(other.release()) {}
  UniqueHandle& operator=(UniqueHandle&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }

  [[nodiscard]] Handle get() const { return m_h; }
  [[nodiscard]] bool isValid() const { return Traits::IsValid(m_h); }
  explicit operator bool() const { return isValid(); }
  // Hands the handle on; the owner is empty afterwards.
  [[nodiscard]] Handle release() { return std::exchange(m_h, Traits::Invalid()); }
  // Closes the held handle (when valid) and takes h.
  void reset(Handle h = Traits::Invalid()) {
    const Handle hOld = std::exchange(m_h, h);
    if (Traits::IsValid(hOld)) Traits::Close(hOld);
  }

  friend bool operator==(const UniqueHandle& a, std::nullptr_t) { return !a.isValid(); }

 private:
  Handle m_h = Traits::Invalid();
};

namespace unique_handle_traits {

// Kernel objects (events, threads, mutexes): null is invalid.
struct Kernel {
  using Handle = HANDLE;
  static Handle Invalid() { return nullptr; }
  static bool IsValid(Handle h) { return h != nullptr && h != INVALID_HANDLE_VALUE; }
  static void Close(Handle h) { CloseHandle(h); }
};

// Files: CreateFileW fails with INVALID_HANDLE_VALUE.
struct File {
  using Handle = HANDLE;
  static Handle Invalid() { return INVALID_HANDLE_VALUE; }
  static bool IsValid(Handle h) { return h != nullptr && h != INVALID_HANDLE_VALUE; }
  static void Close(Handle h) { CloseHandle(h); }
};

template <typename H>
struct GdiObject {
  using Handle = H;
  static Handle Invalid() { return nullptr; }
  static bool IsValid(Handle h) { return h != nullptr; }
  static void Close(Handle h) { DeleteObject(h); }
};

// Memory DCs (CreateCompatibleDC); a window's DC goes back with ReleaseDC instead.
struct MemoryDC {
  using Handle = HDC;
  static Handle Invalid() { return nullptr; }
  static bool IsValid(Handle h) { return h != nullptr; }
  static void Close(Handle h) { DeleteDC(h); }
};

struct RegKey {
  using Handle = HKEY;
  static Handle Invalid() { return nullptr; }
  static bool IsValid(Handle h) { return h != nullptr; }
  static void Close(Handle h) { RegCloseKey(h); }
};

}  // namespace unique_handle_traits

using UniqueEvent = UniqueHandle<unique_handle_traits::Kernel>;
using UniqueThread = UniqueHandle<unique_handle_traits::Kernel>;
using UniqueFile = UniqueHandle<unique_handle_traits::File>;
using UniqueBitmap = UniqueHandle<unique_handle_traits::GdiObject<HBITMAP>>;
using UniqueFont = UniqueHandle<unique_handle_traits::GdiObject<HFONT>>;
using UniqueMemoryDC = UniqueHandle<unique_handle_traits::MemoryDC>;
using UniqueRegKey = UniqueHandle<unique_handle_traits::RegKey>;
