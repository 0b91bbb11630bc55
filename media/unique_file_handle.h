// UniqueFileHandle: the one owner of a file handle of the platform's file API.
#pragma once

#include <utility>

#include "platform/kernel.h"
#include "platform/windef.h"

// Move-only; closes the handle when it goes or when Close is called. An empty owner holds
// INVALID_HANDLE_VALUE, what CreateFileW returns on failure.
class UniqueFileHandle {
 public:
  UniqueFileHandle() = default;
  explicit UniqueFileHandle(HANDLE hFile) : m_hFile(hFile) {}
  ~UniqueFileHandle() { Close(); }
  UniqueFileHandle(UniqueFileHandle&& other) noexcept
      : m_hFile(std::exchange(other.m_hFile, INVALID_HANDLE_VALUE)) {}
  UniqueFileHandle& operator=(UniqueFileHandle&& other) noexcept {
    if (this != &other) {
      Close();
      m_hFile = std::exchange(other.m_hFile, INVALID_HANDLE_VALUE);
    }
    return *this;
  }
  UniqueFileHandle(const UniqueFileHandle&) = delete;
  UniqueFileHandle& operator=(const UniqueFileHandle&) = delete;

  bool IsValid() const { return m_hFile != INVALID_HANDLE_VALUE && m_hFile != nullptr; }
  HANDLE Get() const { return m_hFile; }
  // FALSE when the handle was open and closing it failed.
  BOOL Close() {
    if (!IsValid()) return TRUE;
    return CloseHandle(std::exchange(m_hFile, INVALID_HANDLE_VALUE));
  }

 private:
  HANDLE m_hFile = INVALID_HANDLE_VALUE;
};
