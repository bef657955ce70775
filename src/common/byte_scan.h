#pragma once
// Byte scans: the questions the core asks of every byte of a list (is it ASCII, where does
// the line end, how many lines are there), answered sixteen bytes at a time where the
// processor has SSE2. Each scan has a plain byte loop of the same meaning in
// `scalar_scan`, always built: the tests compare the two on every length and alignment,
// and building with TOLVARIX_SCALAR_SCANS defined makes the plain loops the only ones.
// No other file uses processor intrinsics.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "common/text_helpers.h"

#if defined(__SSE2__) && !defined(TOLVARIX_SCALAR_SCANS)
#define TOLVARIX_VECTOR_SCANS 1
#include <emmintrin.h>
#endif

namespace tolvarix {

// Bytes that must stay readable past the end of a text given to ContainsPadded.
inline constexpr size_t kScanPad = 16;

namespace scalar_scan {

// True when every byte is below 0x80: such text decodes to itself in every supported page.
inline bool IsAscii(std::string_view text) {
  unsigned bits = 0;
  for (char c : text) bits |= static_cast<unsigned char>(c);
  return bits < 0x80;
}

// The first CR or LF in [p, end), or end.
inline const char* FindLineEnd(const char* p, const char* end) {
  while (p < end && *p != '\r' && *p != '\n') ++p;
  return p;
}

// Writes `text` with a to z raised to A to Z (as FoldByte) to out[0, text.size()).
inline void FoldInto(std::string_view text, char* out) {
  for (size_t i = 0; i < text.size(); ++i) out[i] = FoldByte(text[i]);
}

// The number of LFs in `text`.
inline size_t CountLfs(std::string_view text) {
  size_t n = 0;
  for (char c : text) n += c == '\n' ? 1 : 0;
  return n;
}

// The number of line ends in `text`: every LF, and every CR that no LF follows (a CR at
// the very end included), so a CR LF counts once.
inline size_t CountLineEnds(std::string_view text) {
  size_t n = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const bool crAlone = text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n');
    n += (text[i] == '\n' || crAlone) ? 1 : 0;
  }
  return n;
}

// The number of lines of `text` when it is nothing but lines ended by CR LF: every CR
// followed by an LF, every LF after a CR, and an LF at the end. Otherwise -1.
inline std::ptrdiff_t CountCrLfLines(std::string_view text) {
  if (text.empty() || text.back() != '\n') return -1;
  size_t lines = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const bool isLf = text[i] == '\n';
    if (isLf != (i > 0 && text[i - 1] == '\r')) return -1;
    lines += isLf ? 1 : 0;
  }
  return static_cast<std::ptrdiff_t>(lines);
}

// Whether text[0, n) holds `needle`; text stays readable to n + kScanPad.
inline bool ContainsPadded(const char* text, size_t n, std::string_view needle) {
  return std::string_view(text, n).find(needle) != std::string_view::npos;
}

}  // namespace scalar_scan

#if TOLVARIX_VECTOR_SCANS
// The same scans sixteen bytes at a time. Their last few bytes are walked here too, not
// by the plain loops, so that the comparison of the two is a comparison of two codes.
namespace vector_scan {

// Sixteen bytes compared at once; a comparison gives all-ones lanes where it holds.
class Bytes16 {
 public:
  static Bytes16 Load(const char* p) {
    return Bytes16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
  }
  static Bytes16 Splat(char c) { return Bytes16(_mm_set1_epi8(c)); }
  static Bytes16 Zero() { return Bytes16(_mm_setzero_si128()); }
  void Store(char* p) const { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v_); }

  Bytes16 operator==(Bytes16 o) const { return Bytes16(_mm_cmpeq_epi8(v_, o.v_)); }
  Bytes16 operator|(Bytes16 o) const { return Bytes16(_mm_or_si128(v_, o.v_)); }
  Bytes16 operator&(Bytes16 o) const { return Bytes16(_mm_and_si128(v_, o.v_)); }
  Bytes16 operator^(Bytes16 o) const { return Bytes16(_mm_xor_si128(v_, o.v_)); }
  // This and not `o`.
  Bytes16 AndNot(Bytes16 o) const { return Bytes16(_mm_andnot_si128(o.v_, v_)); }
  // Signed byte comparisons: bytes from 0x80 up are below every ASCII byte.
  Bytes16 SignedAbove(Bytes16 o) const { return Bytes16(_mm_cmpgt_epi8(v_, o.v_)); }
  Bytes16 SignedBelow(Bytes16 o) const { return Bytes16(_mm_cmplt_epi8(v_, o.v_)); }
  Bytes16 operator-(Bytes16 o) const { return Bytes16(_mm_sub_epi8(v_, o.v_)); }
  // Bit i is the top bit of byte i.
  unsigned Mask() const { return static_cast<unsigned>(_mm_movemask_epi8(v_)); }
  // The sum of the sixteen bytes taken as unsigned counts.
  size_t Sum() const {
    const __m128i sums = _mm_sad_epu8(v_, _mm_setzero_si128());
    return static_cast<size_t>(_mm_cvtsi128_si32(sums)) +
           static_cast<size_t>(_mm_cvtsi128_si32(_mm_srli_si128(sums, 8)));
  }

 private:
  explicit Bytes16(__m128i v) : v_(v) {}
  __m128i v_;
};

// A counter per byte lane, added to by comparisons (each adds 1 where it holds) and
// emptied into a total before a lane can pass 255.
class LaneCounts {
 public:
  void Add(Bytes16 hits) { counts_ = counts_ - hits; }
  size_t Sum() const { return counts_.Sum(); }

 private:
  Bytes16 counts_ = Bytes16::Zero();
};

inline bool IsAscii(std::string_view text) {
  const char* p = text.data();
  size_t n = text.size();
  Bytes16 any = Bytes16::Zero();
  for (; n >= 16; p += 16, n -= 16) any = any | Bytes16::Load(p);
  unsigned bits = 0;
  for (; n > 0; ++p, --n) bits |= static_cast<unsigned char>(*p);
  return any.Mask() == 0 && bits < 0x80;
}

inline const char* FindLineEnd(const char* p, const char* end) {
  const Bytes16 cr = Bytes16::Splat('\r');
  const Bytes16 lf = Bytes16::Splat('\n');
  while (end - p >= 16) {
    const Bytes16 block = Bytes16::Load(p);
    const unsigned mask = ((block == cr) | (block == lf)).Mask();
    if (mask != 0) return p + __builtin_ctz(mask);
    p += 16;
  }
  while (p < end && *p != '\r' && *p != '\n') ++p;
  return p;
}

inline void FoldInto(std::string_view text, char* out) {
  const Bytes16 beforeA = Bytes16::Splat('a' - 1);
  const Bytes16 afterZ = Bytes16::Splat('z' + 1);
  const Bytes16 caseBit = Bytes16::Splat(0x20);
  size_t i = 0;
  for (; i + 16 <= text.size(); i += 16) {
    const Bytes16 v = Bytes16::Load(text.data() + i);
    const Bytes16 lower = v.SignedAbove(beforeA) & v.SignedBelow(afterZ);
    (v - (lower & caseBit)).Store(out + i);
  }
  for (; i < text.size(); ++i) out[i] = FoldByte(text[i]);
}

inline size_t CountLfs(std::string_view text) {
  const Bytes16 lf = Bytes16::Splat('\n');
  const char* p = text.data();
  const char* const end = p + text.size();
  size_t n = 0;
  while (end - p >= 16) {
    LaneCounts counts;
    for (int round = 0; round < 255 && end - p >= 16; ++round, p += 16) {
      counts.Add(Bytes16::Load(p) == lf);
    }
    n += counts.Sum();
  }
  for (; p < end; ++p) n += *p == '\n' ? 1 : 0;
  return n;
}

inline size_t CountLineEnds(std::string_view text) {
  const Bytes16 cr = Bytes16::Splat('\r');
  const Bytes16 lf = Bytes16::Splat('\n');
  const char* p = text.data();
  const char* const end = p + text.size();
  size_t n = 0;
  // Each block looks one byte past itself, so the last byte is left to the plain loop.
  while (end - p > 16) {
    LaneCounts counts;
    for (int round = 0; round < 255 && end - p > 16; ++round, p += 16) {
      const Bytes16 here = Bytes16::Load(p);
      counts.Add((here == lf) | (here == cr).AndNot(Bytes16::Load(p + 1) == lf));
    }
    n += counts.Sum();
  }
  for (; p < end; ++p) {
    n += (*p == '\n' || (*p == '\r' && (p + 1 == end || p[1] != '\n'))) ? 1 : 0;
  }
  return n;
}

// A byte is an LF exactly when the byte before it is a CR: sixteen bytes at a time, one
// comparison of the block with itself moved on by one. Merge runs this over every byte
// it copies.
inline std::ptrdiff_t CountCrLfLines(std::string_view text) {
  const char* const p = text.data();
  const char* const end = p + text.size();
  if (p == end || end[-1] != '\n' || *p == '\n') return -1;
  const Bytes16 cr = Bytes16::Splat('\r');
  const Bytes16 lf = Bytes16::Splat('\n');
  size_t lines = 0;
  const char* q = p + 1;  // q[i] is an LF exactly when q[i - 1] is a CR
  Bytes16 bad = Bytes16::Zero();
  while (end - q >= 64) {
    // A round of 64 bytes adds up to four to a lane (one per block of 16): at most 63
    // rounds before the counts are summed.
    LaneCounts counts;
    for (int round = 0; round < 63 && end - q >= 64; ++round, q += 64) {
      for (int k = 0; k < 64; k += 16) {
        const Bytes16 lfs = Bytes16::Load(q + k) == lf;
        bad = bad | (lfs ^ (Bytes16::Load(q + k - 1) == cr));
        counts.Add(lfs);
      }
    }
    if (bad.Mask() != 0) return -1;
    lines += counts.Sum();
  }
  for (; q < end; ++q) {
    const bool isLf = *q == '\n';
    if (isLf != (q[-1] == '\r')) return -1;
    lines += isLf ? 1 : 0;
  }
  return static_cast<std::ptrdiff_t>(lines);
}

// Candidates are found sixteen places at a time by the needle's first two bytes, then
// compared whole: for short texts this beats a library search per needle.
inline bool ContainsPadded(const char* text, size_t n, std::string_view needle) {
  const size_t m = needle.size();
  if (m > n) return false;
  if (m == 0) return true;
  const size_t last = n - m;  // the last place a match may begin
  const Bytes16 first = Bytes16::Splat(needle[0]);
  const Bytes16 second = Bytes16::Splat(needle[m > 1 ? 1 : 0]);
  for (size_t i = 0; i <= last; i += 16) {
    unsigned mask = (Bytes16::Load(text + i) == first).Mask();
    if (m > 1) mask &= (Bytes16::Load(text + i + 1) == second).Mask();
    for (; mask != 0; mask &= mask - 1) {
      const size_t at = i + static_cast<size_t>(__builtin_ctz(mask));
      if (at > last) break;
      if (std::memcmp(text + at, needle.data(), m) == 0) return true;
    }
  }
  return false;
}

}  // namespace vector_scan
#endif

#if TOLVARIX_VECTOR_SCANS
namespace active_scan = vector_scan;
#else
namespace active_scan = scalar_scan;
#endif

// The scans the rest of the system calls; their meaning is written at the plain loops.
using active_scan::ContainsPadded;
using active_scan::CountCrLfLines;
using active_scan::CountLfs;
using active_scan::CountLineEnds;
using active_scan::FindLineEnd;
using active_scan::FoldInto;
using active_scan::IsAscii;

}  // namespace tolvarix
