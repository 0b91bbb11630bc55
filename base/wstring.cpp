// CWString: shared buffers, copy-on-write, loading by id and exact-size formatting.
#include "base/wstring.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstring>
#include <new>
#include <string>

#include "base/error.h"
#include "platform/kernel.h"
#include "platform/resource.h"
#include "platform/wstdio.h"

// The header in front of the characters. The characters follow it directly and always end with a 0.
struct CWString::Data {
  // AllocBuffer starts the count at 1, each sharing copy adds 1, and GetBuffer stores -1 until
  // ReleaseBuffer puts 1 back. Once the header is built, the count is reached through Refs, since
  // other strings may change it at the same moment.
  LONG nRefs;         // copies sharing the buffer; negative: locked by its owner for direct writing
  LONG nDataLength;   // characters without the terminator
  LONG nAllocLength;  // room for characters without the terminator

  // this + 1 steps over the 12 header bytes; GetData takes the same step back from the text
  // pointer.
  WCHAR* Chars() noexcept { return reinterpret_cast<WCHAR*>(this + 1); }
};

namespace {

using Traits = std::char_traits<WCHAR>;

// The one empty representation, shared by every empty string and never counted or freed.
struct NilRep {
  LONG nRefs;
  LONG nDataLength;
  LONG nAllocLength;
  WCHAR achText[2];
};
// constinit sets this up before any dynamic initialization, so strings built by static
// constructors can already point to it. Its zero length and capacity let GetLength and
// GetAllocLength work without a special case for the empty string.
constinit NilRep s_nil{1, 0, 0, {0, 0}};
// GetData steps back from the text by the size of Data, so an empty string's header is only read
// correctly if the text directly follows three LONGs.
static_assert(offsetof(NilRep, achText) == 3 * sizeof(LONG));

int TextLength(const WCHAR* psz) noexcept {
  return psz ? static_cast<int>(Traits::length(psz)) : 0;
}

// Lengths are int throughout the class, so a size_t is checked before it is narrowed; a text
// beyond kMaxLength throws instead of wrapping.
int ClampLength(size_t n) {
  if (n > static_cast<size_t>(CWString::kMaxLength)) throw std::bad_alloc();
  return static_cast<int>(n);
}

bool IsWhiteSpace(WCHAR ch) noexcept {
  return ch == u' ' || ch == u'\t' || ch == u'\r' || ch == u'\n' || ch == u'\v' || ch == u'\f';
}

// Longest string a load by id may start with before the text can have been cut.
constexpr int kLoadChunk = 256;

}  // namespace

static_assert(sizeof(LONG) == 4, "the header holds three signed 32-bit fields");

CWString::Data* CWString::GetData() const noexcept {
  return reinterpret_cast<Data*>(m_pchData) - 1;
}

namespace {
inline LPWSTR NilChars() noexcept {
  return s_nil.achText;
}

// Gives atomic access to a count that lies as a plain LONG in the header. Plain access to a count
// that other threads may change would be a data race.
std::atomic_ref<LONG> Refs(LONG& n) noexcept {
  return std::atomic_ref<LONG>(n);
}

}  // namespace

void CWString::Init() noexcept {
  m_pchData = NilChars();
}

// The empty representation and a locked buffer (-1) both count as not shared. Code that may write
// to an empty string must therefore test for NilChars as well.
bool CWString::IsShared() const noexcept {
  return m_pchData != NilChars() && Refs(GetData()->nRefs).load(std::memory_order_acquire) > 1;
}

// Gives up this string's claim on its buffer and leaves it at the empty representation, so a
// second call does nothing.
void CWString::Release() noexcept {
  if (m_pchData != NilChars()) {
    Data* pData = GetData();
    // fetch_sub returns the count before the decrement: 2 means another string remains, 1 means
    // this was the last. The acquire-release order makes the other owners' accesses finish before
    // the buffer is freed.
    auto refs = Refs(pData->nRefs);
    // A locked buffer has exactly one owner; a shared one goes when its last owner lets go.
    if (refs.load(std::memory_order_acquire) < 0 || refs.fetch_sub(1, std::memory_order_acq_rel) <= 1) {
      pData->~Data();
      ::operator delete(pData);
    }
  }
  Init();
}

// Does not release the current buffer, so callers start from an empty or released string. The
// length is set to nLength at once while the characters are still uninitialized; the caller must
// fill them or shorten the string with SetLength.
void CWString::AllocBuffer(int nLength) {
  if (nLength <= 0) {
    Init();
    return;
  }
  // At kMaxLength the text takes 0x7FFFFFE0 bytes, with header and terminator 0x7FFFFFEE, which
  // stays below 2 GiB.
  if (nLength > kMaxLength) throw std::bad_alloc();
  void* pMemory = ::operator new(sizeof(Data) + (static_cast<size_t>(nLength) + 1) * sizeof(WCHAR));
  Data* pData = new (pMemory) Data{1, nLength, nLength};
  pData->Chars()[nLength] = 0;
  m_pchData = pData->Chars();
}

// Checks neither sharing nor capacity: the caller guarantees a private buffer and nLength within
// nAllocLength. The empty representation is left alone because every empty string reads it.
void CWString::SetLength(int nLength) noexcept {
  if (m_pchData == NilChars()) return;
  GetData()->nDataLength = nLength;
  m_pchData[nLength] = 0;
}

CWString::CWString() noexcept {
  Init();
}

CWString::CWString(const CWString& str) {
  Init();
  if (str.m_pchData == NilChars()) return;
  auto refs = Refs(str.GetData()->nRefs);
  if (refs.load(std::memory_order_acquire) >= 0) {
    // Relaxed order is enough here: str holds its own reference during the copy, so the count
    // cannot drop to 0 meanwhile.
    refs.fetch_add(1, std::memory_order_relaxed);
    m_pchData = str.m_pchData;
  } else {
    // A locked source still reports its recorded length, so characters its owner has written
    // beyond that are not taken over.
    AssignCopy(str.m_pchData, str.GetLength());
  }
}

CWString::CWString(CWString&& str) noexcept : m_pchData(str.m_pchData) {
  str.Init();
}

CWString::CWString(LPCWSTR psz) {
  Init();
  // The test must come before Traits::length, which would read from the id as if it were an
  // address. Null passes the test too and leaves the string empty.
  if (IS_INTRESOURCE(psz)) {
    if (psz) LoadString(LOWORD(reinterpret_cast<uintptr_t>(psz)));
    return;
  }
  AssignCopy(psz, ClampLength(Traits::length(psz)));
}

CWString::CWString(LPCWSTR pch, int nLength) {
  Init();
  // With an explicit length an id is not loaded; null or a value below 0x10000 just gives an empty
  // string.
  if (!IS_INTRESOURCE(pch) && nLength > 0) AssignCopy(pch, nLength);
}

CWString::CWString(LPCSTR psz) {
  Init();
  AssignNarrow(psz);
}

CWString::CWString(WCHAR ch, int nRepeat) {
  Init();
  if (nRepeat <= 0) return;
  AllocBuffer(nRepeat);
  std::fill_n(m_pchData, nRepeat, ch);
}

CWString::~CWString() {
  Release();
}

// Writes in place when the buffer is private and large enough, otherwise into a new one. A locked
// buffer counts as private, so its owner's pointer stays valid as long as the text fits.
void CWString::AssignCopy(const WCHAR* pch, int nLength) {
  if (nLength <= 0) {
    Empty();
    return;
  }
  Data* pData = GetData();
  if (m_pchData == NilChars() || IsShared() || nLength > pData->nAllocLength) {
    // Copy before letting go of the old buffer: pch may point into it.
    CWString strNew;
    strNew.AllocBuffer(nLength);
    Traits::copy(strNew.m_pchData, pch, static_cast<size_t>(nLength));
    Release();
    // Init on strNew keeps its destructor from freeing the buffer just taken over. The allocation
    // came before Release, so a throw leaves the old text in place.
    m_pchData = strNew.m_pchData;
    strNew.Init();
    return;
  }
  // TrimLeft passes a tail of this same buffer, so source and target can overlap and a plain copy
  // would not do.
  Traits::move(m_pchData, pch, static_cast<size_t>(nLength));
  SetLength(nLength);
}

void CWString::AssignNarrow(LPCSTR psz) {
  if (!psz || !*psz) {
    Empty();
    return;
  }
  // With a length of -1 the count includes the terminator: plain "abc" gives 4, and 1 means there
  // are no characters.
  int nNeeded = MultiByteToWideChar(CP_ACP, 0, psz, -1, nullptr, 0);
  if (nNeeded <= 1) {
    Empty();
    return;
  }
  CWString strNew;
  // GetBuffer adds the terminator's room itself, so asking for nNeeded - 1 characters yields the
  // nNeeded units passed to the second call.
  LPWSTR pch = strNew.GetBuffer(nNeeded - 1);
  int nDone = MultiByteToWideChar(CP_ACP, 0, psz, -1, pch, nNeeded);
  strNew.ReleaseBuffer(nDone > 0 ? nDone - 1 : 0);
  *this = std::move(strNew);
}

CWString& CWString::operator=(const CWString& str) {
  // One buffer means one text: this covers self-assignment, copies that already share, and two
  // empty strings.
  if (m_pchData == str.m_pchData) return *this;
  bool bLockedThis = m_pchData != NilChars() && Refs(GetData()->nRefs).load(std::memory_order_acquire) < 0;
  bool bLockedSource =
      str.m_pchData != NilChars() && Refs(str.GetData()->nRefs).load(std::memory_order_acquire) < 0;
  // A locked buffer must not gain a second owner, and a locked target should keep the buffer its
  // owner writes into, so here the characters are copied.
  if (bLockedThis || bLockedSource) {
    AssignCopy(str.m_pchData, str.GetLength());
  } else {
    CWString strShared(str);
    Release();
    m_pchData = strShared.m_pchData;
    strShared.Init();
  }
  return *this;
}

CWString& CWString::operator=(CWString&& str) noexcept {
  // Without this test, Release would drop the very buffer that is about to be taken over.
  if (this != &str) {
    Release();
    m_pchData = str.m_pchData;
    str.Init();
  }
  return *this;
}

CWString& CWString::operator=(LPCWSTR psz) {
  if (IS_INTRESOURCE(psz)) {
    if (psz) {
      LoadString(LOWORD(reinterpret_cast<uintptr_t>(psz)));
    } else {
      Empty();
    }
    return *this;
  }
  AssignCopy(psz, ClampLength(Traits::length(psz)));
  return *this;
}

CWString& CWString::operator=(LPCSTR psz) {
  AssignNarrow(psz);
  return *this;
}

CWString& CWString::operator=(WCHAR ch) {
  AssignCopy(&ch, 1);
  return *this;
}

void CWString::ConcatInPlace(const WCHAR* pch, int nLength) {
  if (!pch || nLength <= 0) return;
  int nOld = GetLength();
  if (nLength > kMaxLength - nOld) throw std::bad_alloc();
  int nNew = nOld + nLength;
  if (m_pchData == NilChars() || IsShared() || nNew > GetData()->nAllocLength) {
    // Grow by half again so that a run of appends stays linear.
    int nAlloc = std::max(nNew, static_cast<int>(std::min<long long>(kMaxLength, nOld + nOld / 2LL)));
    CWString strNew;
    strNew.AllocBuffer(nAlloc);
    // The old buffer lives until the move assignment below, so pch may point into this string, as
    // when a string is appended to itself.
    Traits::copy(strNew.m_pchData, m_pchData, static_cast<size_t>(nOld));
    Traits::copy(strNew.m_pchData + nOld, pch, static_cast<size_t>(nLength));
    strNew.SetLength(nNew);
    *this = std::move(strNew);
    return;
  }
  Traits::move(m_pchData + nOld, pch, static_cast<size_t>(nLength));
  SetLength(nNew);
}

CWString& CWString::operator+=(const CWString& str) {
  // An empty target can share the source's buffer instead of copying it. A locked source, or a
  // target of length 0 that owns a buffer, takes the ordinary append.
  if (m_pchData == NilChars() && Refs(str.GetData()->nRefs).load(std::memory_order_acquire) >= 0) {
    return *this = str;
  }
  ConcatInPlace(str.m_pchData, str.GetLength());
  return *this;
}

CWString& CWString::operator+=(LPCWSTR psz) {
  // Ids are loaded by construction and assignment only; here an id or null appends nothing.
  if (!IS_INTRESOURCE(psz)) ConcatInPlace(psz, ClampLength(Traits::length(psz)));
  return *this;
}

CWString& CWString::operator+=(WCHAR ch) {
  ConcatInPlace(&ch, 1);
  return *this;
}

// Builds the result in one allocation of the exact size. A pointer with length 0 is not read,
// which lets operator+ pass on a null or an id.
CWString CWString::Concat(const WCHAR* pch1, int nLength1, const WCHAR* pch2, int nLength2) {
  if (nLength2 > kMaxLength - nLength1) throw std::bad_alloc();
  CWString str;
  str.AllocBuffer(nLength1 + nLength2);
  if (nLength1 > 0) Traits::copy(str.m_pchData, pch1, static_cast<size_t>(nLength1));
  if (nLength2 > 0) Traits::copy(str.m_pchData + nLength1, pch2, static_cast<size_t>(nLength2));
  return str;
}

CWString operator+(const CWString& str1, const CWString& str2) {
  return CWString::Concat(str1.m_pchData, str1.GetLength(), str2.m_pchData, str2.GetLength());
}

CWString operator+(const CWString& str, LPCWSTR psz) {
  int nLength = IS_INTRESOURCE(psz) ? 0 : ClampLength(Traits::length(psz));
  return CWString::Concat(str.m_pchData, str.GetLength(), psz, nLength);
}

CWString operator+(LPCWSTR psz, const CWString& str) {
  int nLength = IS_INTRESOURCE(psz) ? 0 : ClampLength(Traits::length(psz));
  return CWString::Concat(psz, nLength, str.m_pchData, str.GetLength());
}

CWString operator+(const CWString& str, WCHAR ch) {
  return CWString::Concat(str.m_pchData, str.GetLength(), &ch, 1);
}

CWString operator+(WCHAR ch, const CWString& str) {
  return CWString::Concat(&ch, 1, str.m_pchData, str.GetLength());
}

int CWString::GetLength() const noexcept {
  return GetData()->nDataLength;
}

int CWString::GetAllocLength() const noexcept {
  return GetData()->nAllocLength;
}

void CWString::Empty() noexcept {
  if (m_pchData == NilChars()) return;
  if (Refs(GetData()->nRefs).load(std::memory_order_acquire) < 0) {
    // Locked: keep the buffer its owner is writing into.
    SetLength(0);
    return;
  }
  // The capacity goes with the buffer, so the next write allocates again.
  Release();
}

WCHAR CWString::GetAt(int nIndex) const noexcept {
  return nIndex >= 0 && nIndex < GetLength() ? m_pchData[nIndex] : WCHAR{0};
}

void CWString::SetAt(int nIndex, WCHAR ch) {
  // The empty representation has length 0, so no index passes this test and it is never written.
  if (nIndex < 0 || nIndex >= GetLength()) return;
  CopyBeforeWrite();
  m_pchData[nIndex] = ch;
}

// Must run before any in-place change, and pointers into the text must be taken afterwards, as the
// buffer may be replaced. The copy has room for the current length only, so spare capacity is
// lost.
void CWString::CopyBeforeWrite() {
  if (!IsShared()) return;
  CWString strNew;
  strNew.AllocBuffer(GetLength());
  Traits::copy(strNew.m_pchData, m_pchData, static_cast<size_t>(GetLength()));
  *this = std::move(strNew);
}

void CWString::AllocBeforeWrite(int nLength) {
  if (m_pchData == NilChars() || IsShared() || nLength > GetData()->nAllocLength) {
    Release();
    AllocBuffer(nLength);
  }
}

int CWString::Compare(LPCWSTR psz) const noexcept {
  const WCHAR* pch1 = m_pchData;
  const WCHAR* pch2 = IS_INTRESOURCE(psz) ? u"" : psz;
  // If psz ends first, its 0 differs from the character here, so neither pointer runs past its
  // terminator. "ab" against "abc" gives 0 - 99 = -99. Unlike Find, which goes by the stored
  // length, this stops at an embedded 0.
  while (*pch1 && *pch1 == *pch2) {
    ++pch1;
    ++pch2;
  }
  return static_cast<int>(*pch1) - static_cast<int>(*pch2);
}

int CWString::CompareNoCase(LPCWSTR psz) const noexcept {
  return _wcsicmp(m_pchData, IS_INTRESOURCE(psz) ? u"" : psz);
}

int CWString::Find(WCHAR ch, int nStart) const noexcept {
  int nLength = GetLength();
  if (nStart < 0) nStart = 0;
  for (int i = nStart; i < nLength; ++i) {
    if (m_pchData[i] == ch) return i;
  }
  return -1;
}

int CWString::Find(LPCWSTR pszSub, int nStart) const noexcept {
  int nLength = GetLength();
  if (nStart < 0) nStart = 0;
  if (nStart > nLength || IS_INTRESOURCE(pszSub)) return -1;
  int nSub = TextLength(pszSub);
  // The bound keeps each comparison inside the text. An empty substring matches right at nStart,
  // even at the end: on "abc" with nStart 3 the result is 3.
  for (int i = nStart; i + nSub <= nLength; ++i) {
    if (Traits::compare(m_pchData + i, pszSub, static_cast<size_t>(nSub)) == 0) return i;
  }
  return -1;
}

int CWString::FindOneOf(LPCWSTR pszCharSet) const noexcept {
  if (IS_INTRESOURCE(pszCharSet)) return -1;
  int nLength = GetLength();
  for (int i = 0; i < nLength; ++i) {
    for (const WCHAR* p = pszCharSet; *p; ++p) {
      if (m_pchData[i] == *p) return i;
    }
  }
  return -1;
}

int CWString::ReverseFind(WCHAR ch) const noexcept {
  for (int i = GetLength() - 1; i >= 0; --i) {
    if (m_pchData[i] == ch) return i;
  }
  return -1;
}

CWString CWString::Left(int nCount) const {
  int nLength = GetLength();
  // The whole string is returned as a sharing copy without an allocation; a real part gets its own
  // buffer.
  if (nCount >= nLength) return *this;
  return nCount > 0 ? CWString(m_pchData, nCount) : CWString();
}

CWString CWString::Right(int nCount) const {
  int nLength = GetLength();
  if (nCount >= nLength) return *this;
  return nCount > 0 ? CWString(m_pchData + nLength - nCount, nCount) : CWString();
}

CWString CWString::Mid(int nFirst) const {
  return Mid(nFirst, GetLength());
}

CWString CWString::Mid(int nFirst, int nCount) const {
  int nLength = GetLength();
  // The start is clamped first because the limit for the count depends on it. On "hello", Mid(3,
  // 10) becomes start 3 and count 2, giving "lo"; Mid(-2, 2) becomes start 0 and keeps count 2,
  // giving "he".
  nFirst = std::clamp(nFirst, 0, nLength);
  nCount = std::clamp(nCount, 0, nLength - nFirst);
  if (nFirst == 0 && nCount == nLength) return *this;
  return nCount > 0 ? CWString(m_pchData + nFirst, nCount) : CWString();
}

int CWString::Insert(int nIndex, WCHAR ch) {
  int nLength = GetLength();
  nIndex = std::clamp(nIndex, 0, nLength);
  if (nLength >= kMaxLength) throw std::bad_alloc();
  if (m_pchData == NilChars() || IsShared() || nLength + 1 > GetData()->nAllocLength) {
    CWString strNew;
    // Half again adds nothing at lengths 0 and 1, so the maximum guarantees room for ch: length 1
    // gives 2, length 10 gives 15.
    strNew.AllocBuffer(std::max(nLength + 1, nLength + nLength / 2));
    Traits::copy(strNew.m_pchData, m_pchData, static_cast<size_t>(nIndex));
    strNew.m_pchData[nIndex] = ch;
    Traits::copy(strNew.m_pchData + nIndex + 1, m_pchData + nIndex, static_cast<size_t>(nLength - nIndex));
    strNew.SetLength(nLength + 1);
    *this = std::move(strNew);
  } else {
    // The tail moves up before ch is stored, or its first character would be lost. This overwrites
    // the old terminator; SetLength writes the new one.
    Traits::move(m_pchData + nIndex + 1, m_pchData + nIndex, static_cast<size_t>(nLength - nIndex));
    m_pchData[nIndex] = ch;
    SetLength(nLength + 1);
  }
  return nLength + 1;
}

void CWString::MakeLower() {
  // Comes before the loop so that strings sharing the buffer keep their case.
  CopyBeforeWrite();
  for (int i = 0; i < GetLength(); ++i) m_pchData[i] = towlower(m_pchData[i]);
}

void CWString::MakeUpper() {
  CopyBeforeWrite();
  for (int i = 0; i < GetLength(); ++i) m_pchData[i] = towupper(m_pchData[i]);
}

void CWString::TrimLeft() {
  int nLength = GetLength();
  int nSkip = 0;
  while (nSkip < nLength && IsWhiteSpace(m_pchData[nSkip])) ++nSkip;
  // Returning here keeps a shared buffer shared when there is nothing to remove.
  if (nSkip == 0) return;
  AssignCopy(m_pchData + nSkip, nLength - nSkip);
}

void CWString::TrimRight() {
  int nLength = GetLength();
  int nKeep = nLength;
  while (nKeep > 0 && IsWhiteSpace(m_pchData[nKeep - 1])) --nKeep;
  if (nKeep == nLength) return;
  // A private buffer keeps its place and only gets shorter; a shared one is copied first. If
  // nothing is left, AssignCopy empties the string.
  AssignCopy(m_pchData, nKeep);
}

void CWString::TrimLeft(WCHAR ch) {
  int nLength = GetLength();
  int nSkip = 0;
  while (nSkip < nLength && m_pchData[nSkip] == ch) ++nSkip;
  if (nSkip == 0) return;
  AssignCopy(m_pchData + nSkip, nLength - nSkip);
}

void CWString::TrimRight(WCHAR ch) {
  int nLength = GetLength();
  int nKeep = nLength;
  while (nKeep > 0 && m_pchData[nKeep - 1] == ch) --nKeep;
  if (nKeep == nLength) return;
  AssignCopy(m_pchData, nKeep);
}

BOOL CWString::LoadString(UINT nID) {
  HINSTANCE hInstance = GetResourceInstance();
  WCHAR szFirst[kLoadChunk];
  int nLoaded = LoadStringW(hInstance, nID, szFirst, kLoadChunk);
  nLoaded = std::clamp(nLoaded, 0, kLoadChunk - 1);
  // LoadStringW returns the characters copied without the terminator, so 255 can mean an exact fit
  // or a cut text. Anything less is whole.
  if (nLoaded != kLoadChunk - 1 && nLoaded != kLoadChunk) {
    AssignCopy(szFirst, nLoaded);
    return nLoaded > 0;
  }
  // The text may have been cut: grow the buffer until the string leaves more than one character
  // of room, which proves it came back whole.
  int nSize = kLoadChunk;
  do {
    // The first pass asks for 511 characters, which with the terminator makes the 512 units passed
    // below. A text of 300 leaves 212 and ends the loop; one of 511 leaves 1, so the next pass
    // uses 768.
    LPWSTR pch = GetBuffer(nSize + kLoadChunk - 1);
    nSize += kLoadChunk;
    nLoaded = LoadStringW(hInstance, nID, pch, nSize);
  } while (nSize - nLoaded <= 1);
  ReleaseBuffer();
  return nLoaded > 0;
}

BOOL CWString::Format(LPCWSTR pszFormat, ...) {
  va_list args;
  va_start(args, pszFormat);
  BOOL bResult = FormatV(pszFormat, args);
  va_end(args);
  return bResult;
}

BOOL CWString::FormatV(LPCWSTR pszFormat, va_list args) {
  if (IS_INTRESOURCE(pszFormat)) {
    Empty();
    return FALSE;
  }
  // Measured exactly first, so the result is never cut; formatted into a new buffer, so arguments
  // that point into this string stay valid while it is written.
  va_list argsMeasure;
  // One pass uses up a va_list, so measuring and writing each work on their own copy of args.
  va_copy(argsMeasure, args);
  int nNeeded = _vscwprintf(pszFormat, argsMeasure);
  va_end(argsMeasure);
  if (nNeeded < 0 || nNeeded > kMaxLength) {
    Empty();
    return FALSE;
  }
  CWString strResult;
  LPWSTR pch = strResult.GetBuffer(nNeeded);
  va_list argsWrite;
  va_copy(argsWrite, args);
  int nWritten = _vsnwprintf(pch, static_cast<size_t>(nNeeded) + 1, pszFormat, argsWrite);
  va_end(argsWrite);
  // An explicit length keeps text that follows an embedded 0 character, where the default of -1
  // would stop.
  strResult.ReleaseBuffer(nWritten >= 0 ? std::min(nWritten, nNeeded) : nNeeded);
  *this = std::move(strResult);
  return nWritten >= 0 ? TRUE : FALSE;
}

LPWSTR CWString::GetBuffer(int nMinBufLength) {
  int nLength = GetLength();
  // Never going below the current length means the existing text is carried over whole and the
  // copy below fits.
  nMinBufLength = std::max(nMinBufLength, nLength);
  if (m_pchData == NilChars() || IsShared() || nMinBufLength > GetData()->nAllocLength) {
    CWString strNew;
    // A zero-length request still gets a private buffer: the empty representation is never written.
    if (nMinBufLength == 0) {
      void* pMemory = ::operator new(sizeof(Data) + sizeof(WCHAR));
      Data* pData = new (pMemory) Data{1, 0, 0};
      pData->Chars()[0] = 0;
      strNew.m_pchData = pData->Chars();
    } else {
      strNew.AllocBuffer(nMinBufLength);
      Traits::copy(strNew.m_pchData, m_pchData, static_cast<size_t>(nLength));
      strNew.SetLength(nLength);
    }
    *this = std::move(strNew);
  }
  // Comes last, when this string is the sole owner: the store overwrites the count, which would
  // lose other owners' references if the buffer were still shared.
  Refs(GetData()->nRefs).store(-1, std::memory_order_release);
  return m_pchData;
}

void CWString::ReleaseBuffer(int nNewLength) {
  if (m_pchData == NilChars()) return;
  auto refs = Refs(GetData()->nRefs);
  // Going back to 1 is correct because no copy can join while the count is negative.
  // CopyBeforeWrite then matters for a call without a lock, where the buffer may be shared.
  if (refs.load(std::memory_order_acquire) < 0) refs.store(1, std::memory_order_release);
  CopyBeforeWrite();
  // Read after CopyBeforeWrite, which may have put a smaller buffer in place. It bounds both the
  // scan for a 0 and the final length, so the terminator lands at index nAlloc at the latest.
  int nAlloc = GetData()->nAllocLength;
  if (nNewLength < 0) {
    nNewLength = 0;
    while (nNewLength < nAlloc && m_pchData[nNewLength]) ++nNewLength;
  }
  SetLength(std::min(nNewLength, nAlloc));
}
