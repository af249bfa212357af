#include "lxShuffleOrder.h"

#include "exprRandom.h"

#include <immintrin.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <utility>

// A draw takes the element at position k of the elements not yet drawn,
// with k = (a value of the generator) % remaining, so k is never above
// exprRandMax: every draw falls among the first exprRandMax + 1 remaining
// elements. The draws are therefore made from a window over the front of
// the remaining sequence, refilled from the elements behind it (which no
// draw has reached yet) whenever too few are left in it.
//
// Small counts are drawn without the window: from a plain array (see
// drawSmall), or, in the 512-bit way, from a bitmap over the elements where
// they are (see drawSmallWide).
//
// The window's slots hold elements in their remaining order; a bitmap marks
// the slots still holding one. The k-th marked slot is found through counts
// of the marked slots before each group of words and before each word
// within its group.
//
// The draws do not depend on the elements, so they are made in batches: all
// the draws of a batch are known before any of its elements is taken. Each
// draw of a batch is first turned into a position in the window as it stood
// at the batch's start, working over the batch's earlier draws only (see
// positionsAtStart). Those positions are then looked up in the bitmap and
// the counts as they stood at the batch's start, each independently of the
// others, so that the processor works on several at once; only then are the
// batch's slots cleared and the counts lowered. A batch reaches at most
// batch - 1 positions further than its draws do, so the window is refilled
// before a batch that could reach past the elements in it.
//
// Both steps are done in one of three ways: with 128-bit vectors, which
// every x86-64 processor has, or, where the processor has them, with 256-bit
// vectors and bit deposit (AVX2 and BMI2) or with 512-bit vectors and bit
// deposit (AVX-512BW and BMI2), which take fewer instructions. The three give
// the same positions, so the same order. The 512-bit way works out the
// positions of four batches at once before it takes any of them, finds the
// groups of a batch's positions all at once, and makes the next draws
// between the batches it takes (see drawWide).

namespace {

constexpr std::int32_t reach = exprRandMax + 1;
constexpr std::int32_t windowSlots = 2 * reach;
constexpr int wordBits = 64;
constexpr int windowWords = windowSlots / wordBits;
constexpr int groupWords = 32;
constexpr int groups = windowWords / groupWords;
static_assert(groups * groupWords * wordBits == windowSlots);
// The ways of searching the counts below look at 32 of each at once.
static_assert(groups == 32 && groupWords == 32);
static_assert((groups - 1) * groupWords * wordBits <= 0xFFFF,
              "the counts before a group fit an unsigned 16-bit integer");

// The draws of a batch; a position in a batch is below reach + batch - 1,
// which fits a 16-bit integer as well.
constexpr int batch = 32;
static_assert(batch % 8 == 0 && reach + batch <= 0xFFFF);

// The count before a group that no slot of the count is in: above every
// position, so that a search never stops in it.
constexpr std::uint16_t unusedGroup = 0xFFFF;

// byteSelect.at[b][r]: the position of the set bit of the byte b that has r
// set bits below it.
struct byteSelectTable {
  std::uint8_t at[256][8];
};

constexpr byteSelectTable makeByteSelect() {
  byteSelectTable table{};
  for (int b = 0; b < 256; ++b) {
    int r = 0;
    for (int bit = 0; bit < 8; ++bit)
      if ((b >> bit) & 1) table.at[b][r++] = static_cast<std::uint8_t>(bit);
  }
  return table;
}

constexpr byteSelectTable byteSelect = makeByteSelect();

// The position of the set bit of x that has r set bits below it; x has more
// than r set bits. The bytes' running bit counts, computed in one word, give
// the byte that holds it.
inline int selectBit(std::uint64_t x, std::uint32_t r) {
  constexpr std::uint64_t ones = 0x0101010101010101ull;
  constexpr std::uint64_t highs = 0x8080808080808080ull;
  std::uint64_t s = x - ((x >> 1) & 0x5555555555555555ull);
  s = (s & 0x3333333333333333ull) + ((s >> 2) & 0x3333333333333333ull);
  s = (s + (s >> 4)) & 0x0F0F0F0F0F0F0F0Full;
  // Byte i of upTo: the set bits of bytes 0 to i (at most 64, no carry).
  const std::uint64_t upTo = s * ones;
  // The high bit of byte i is set when upTo's byte i is at most r.
  const std::uint64_t atMost = (((r * ones) | highs) - upTo) & highs;
  const int byte = static_cast<int>(((atMost >> 7) * ones) >> 56);
  const auto below = static_cast<std::uint32_t>(((upTo << 8) >> (8 * byte)) & 0xFF);
  const auto value = static_cast<std::uint32_t>((x >> (8 * byte)) & 0xFF);
  return 8 * byte + byteSelect.at[value][r - below];
}

// Counts up to this are drawn from a plain array on the stack: taking the
// k-th remaining element out of it moves the elements behind it, which for
// so few costs less than setting up the window and searching it.
constexpr std::int32_t smallCount = 512;

// Above this count a small count is drawn in the wide way, where the
// processor has it, from a bitmap: moving the elements behind the one taken
// then costs more than the bitmap's searches.
constexpr std::int32_t smallWideCount = 64;

// The order for a small count: the remaining elements in their order in an
// array, the one drawn taken out by moving the rest of the array down.
void drawSmall(std::int32_t count, const std::int32_t* values, std::int32_t* order) {
  std::int32_t remaining[smallCount];
  if (values)
    std::memcpy(remaining, values, static_cast<std::size_t>(count) * sizeof(std::int32_t));
  else
    for (std::int32_t i = 0; i < count; ++i) remaining[i] = i;
  int draws[smallCount];
  exprRandomBelowDescending(count, count, draws);
  for (std::int32_t drawn = 0; drawn < count; ++drawn) {
    const int k = draws[drawn];
    const std::int32_t left = count - drawn;
    order[left - 1] = remaining[k];
    std::memmove(remaining + k, remaining + k + 1,
                 static_cast<std::size_t>(left - 1 - k) * sizeof(std::int32_t));
  }
}

// The positions at the batch's start: draw i of a batch takes the element at
// position k[i] of those left after the batch's draws before it. With the
// earlier draws' positions at the start sorted, s_1 < s_2 < ..., let
// t_m = s_m - (m - 1), the number of elements left before s_m; then the
// position at the start is p = k[i] + #{m : t_m <= k[i]}. Taking that
// element lowers by one every t_m above k[i] (their s_m lie behind p) and
// adds t = k[i]. The t_m are kept unsorted, one per earlier draw, in lanes
// of 16-bit integers; the lanes of draws still to come hold -1, which no
// draw is below.

// The sum of the eight 16-bit lanes of x.
inline int laneSum(__m128i x) {
  __m128i s = _mm_madd_epi16(x, _mm_set1_epi16(1));
  s = _mm_add_epi32(s, _mm_shuffle_epi32(s, 0x4E));
  s = _mm_add_epi32(s, _mm_shuffle_epi32(s, 0xB1));
  return _mm_cvtsi128_si32(s);
}

// Draw I of the batch with 128-bit vectors: the t of the draws before it
// are in the first I / 8 + 1 vectors of t.
template <int I>
__attribute__((always_inline)) inline void positionAtStart(__m128i* t, const int* k,
                                                           std::int32_t* p) {
  constexpr int vectors = I / 8 + 1;
  const int key = k[I];
  const __m128i keys = _mm_set1_epi16(static_cast<short>(key));
  // Each lane above key gives -1 to aboveSum.
  __m128i aboveSum = _mm_setzero_si128();
  for (int v = 0; v < vectors; ++v) {
    const __m128i above = _mm_cmpgt_epi16(t[v], keys);
    t[v] = _mm_add_epi16(t[v], above);
    aboveSum = _mm_add_epi16(aboveSum, above);
  }
  p[I] = key + I + laneSum(aboveSum);
  t[I / 8] = _mm_insert_epi16(t[I / 8], key, I % 8);
}

// The positions at the batch's start of the draws k[0 .. batch), with
// 128-bit vectors. The unrolled steps keep t in registers.
template <std::size_t... I>
__attribute__((always_inline)) inline void positionsAtStart(const int* k, std::int32_t* p,
                                                            std::index_sequence<I...>) {
  __m128i t[batch / 8];
  for (__m128i& v : t) v = _mm_set1_epi16(-1);
  (positionAtStart<static_cast<int>(I)>(t, k, p), ...);
}

// Read as 16-bit lanes from laneAt.at + batch - i, every bit is set in lane
// i and none in the others.
struct laneAtTable {
  std::int16_t at[2 * batch];
};

constexpr laneAtTable makeLaneAt() {
  laneAtTable table{};
  table.at[batch] = -1;
  return table;
}

constexpr laneAtTable laneAt = makeLaneAt();

// The lanes of a and b that are -1 (the others are 0): the 16-bit lanes are
// packed into bytes, whose high bits are counted.
__attribute__((target("avx2,popcnt"))) inline int countLanes(__m256i a, __m256i b) {
  return __builtin_popcount(static_cast<unsigned>(_mm256_movemask_epi8(_mm256_packs_epi16(a, b))));
}

// liveLanes.at[m]: the lanes of the set bits of the byte m in their order,
// one byte each, followed by zeros.
struct liveLanesTable {
  std::uint64_t at[256];
};

constexpr liveLanesTable makeLiveLanes() {
  liveLanesTable table{};
  for (int m = 0; m < 256; ++m) {
    int n = 0;
    for (int lane = 0; lane < 8; ++lane)
      if ((m >> lane) & 1) table.at[m] |= static_cast<std::uint64_t>(lane) << (8 * n++);
  }
  return table;
}

constexpr liveLanesTable liveLanes = makeLiveLanes();

// The last of a group's words whose count (before[w]) is at most r, with
// 256-bit vectors.
struct wordsOf256 {
  __attribute__((target("avx2,popcnt"))) static std::uint32_t last(const std::int16_t* before,
                                                                    int r) {
    const auto* row = reinterpret_cast<const __m256i*>(before);
    const __m256i rs = _mm256_set1_epi16(static_cast<short>(r));
    return static_cast<std::uint32_t>(
        groupWords - 1 - countLanes(_mm256_cmpgt_epi16(_mm256_load_si256(row), rs),
                                    _mm256_cmpgt_epi16(_mm256_load_si256(row + 1), rs)));
  }
};


// Whether the processor has what the 256-bit way needs.
bool avx2Available() {
  static const bool available = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") &&
           __builtin_cpu_supports("bmi2") && __builtin_cpu_supports("popcnt");
  }();
  return available;
}

// Whether the 256-bit way is the one to take where the 512-bit one is not
// had: AMD processors of families 15h and 17h have what it needs, but take a
// time for a bit deposit that grows with the bits set in its mask, which
// makes the way slower there than the portable one.
bool avx2Chosen() {
  static const bool chosen = [] {
    __builtin_cpu_init();
    return avx2Available() && !__builtin_cpu_is("amdfam15h") && !__builtin_cpu_is("amdfam17h");
  }();
  return chosen;
}

// Whether the processor has what the 512-bit way needs.
bool wideAvailable() {
  static const bool available = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
           __builtin_cpu_supports("bmi") && __builtin_cpu_supports("bmi2") &&
           __builtin_cpu_supports("popcnt");
  }();
  return available;
}

}  // namespace

namespace {

// The batches whose positions widePositions works out side by side.
constexpr int widePositionBatches = 4;

// The positions at their batch's start of the draws k[0 .. batches *
// batch), one batch of 32 after the other, into at[0 .. batches * batch);
// batches is a multiple of widePositionBatches. Draw i of a batch takes the
// element at position k[i] of those left after the batch's earlier draws;
// going back over those draws, from the last to the first, each that took
// an element at or before the position moves it one further, to the
// position among those left before that draw. Each batch is worked out in
// the 32 lanes of a vector, widePositionBatches batches side by side, so
// that the processor overlaps their steps, each of which waits for the one
// before it.
__attribute__((target("avx512f,avx512bw"))) inline void widePositions(const int* k, int batches,
                                                                     std::uint16_t* at) {
  const __m512i one = _mm512_set1_epi16(1);
  const __m512i lowHalves = _mm512_set_epi16(62, 60, 58, 56, 54, 52, 50, 48, 46, 44, 42, 40, 38,
                                             36, 34, 32, 30, 28, 26, 24, 22, 20, 18, 16, 14, 12,
                                             10, 8, 6, 4, 2, 0);
  for (int b = 0; b < batches; b += widePositionBatches) {
    __m512i q[widePositionBatches];
    for (int j = 0; j < widePositionBatches; ++j) {
      // The draws in 16-bit lanes: the low halves of their 32-bit ones.
      const int* d = k + (b + j) * batch;
      q[j] = _mm512_permutex2var_epi16(_mm512_loadu_si512(d), lowHalves,
                                       _mm512_loadu_si512(d + 16));
    }
    for (int m = batch - 2; m >= 0; --m) {
      // The lanes of the draws after draw m.
      const auto later = static_cast<__mmask32>(0xFFFFFFFEu << m);
      for (int j = 0; j < widePositionBatches; ++j) {
        const __m512i earlier = _mm512_set1_epi16(static_cast<short>(k[(b + j) * batch + m]));
        q[j] = _mm512_mask_add_epi16(q[j], _mm512_mask_cmple_epu16_mask(later, earlier, q[j]),
                                     q[j], one);
      }
    }
    for (int j = 0; j < widePositionBatches; ++j)
      _mm512_storeu_si512(at + (b + j) * batch, q[j]);
  }
}

}  // namespace

// The window, kept in a scratch for its next shuffles: set up for a count
// by start, which leaves it as a new window would be. Only the groups of
// words that hold the count's slots are set up; the counts of the others
// are never reached by a search.
class lxDrawWindow {
 public:
  // Ready for a shuffle of count elements, with room for min(count,
  // windowSlots) of them in element; the elements are values[0 .. count),
  // or their positions when values is null.
  void start(std::int32_t count, const std::int32_t* values, std::int32_t* element) {
    m_count = count;
    m_values = values;
    m_slots = std::min(count, windowSlots);
    m_groups = (m_slots + groupWords * wordBits - 1) / (groupWords * wordBits);
    m_element = element;
    m_live = 0;
    m_nextFresh = 0;
    for (int g = m_groups; g < groups; ++g) m_groupBefore[g] = unusedGroup;
  }

  // The elements of the n <= batch draws k[0 .. n), taken out of the
  // window, into last[0], last[-1], ..., last[1 - n]; k[n .. batch) are
  // read as well (any draws: their positions are worked out and not used).
  // With 128-bit vectors.
  void takePortable(const int* k, int n, std::int32_t* last) {
    refillIfShort<lxShuffleWay::portable>();
    alignas(16) std::int32_t p[batch];
    positionsAtStart(k, p, std::make_index_sequence<batch>{});
    // The counts before the groups, compared as signed integers with the
    // positions: both are moved down by 0x8000.
    const __m128i flip = _mm_set1_epi16(static_cast<short>(0x8000));
    const auto* gb = reinterpret_cast<const __m128i*>(m_groupBefore);
    const __m128i g0 = _mm_xor_si128(_mm_load_si128(gb), flip);
    const __m128i g1 = _mm_xor_si128(_mm_load_si128(gb + 1), flip);
    const __m128i g2 = _mm_xor_si128(_mm_load_si128(gb + 2), flip);
    const __m128i g3 = _mm_xor_si128(_mm_load_si128(gb + 3), flip);
    std::uint32_t slot[batch];
    for (int i = 0; i < n; ++i) {
      const int at = p[i];
      // The groups whose count is above at each give -1: g is the last
      // group whose count is at most at. The count before the first group
      // is 0, so there is one.
      const __m128i ats = _mm_set1_epi16(static_cast<short>(at ^ 0x8000));
      const __m128i aboveG =
          _mm_add_epi16(_mm_add_epi16(_mm_cmpgt_epi16(g0, ats), _mm_cmpgt_epi16(g1, ats)),
                        _mm_add_epi16(_mm_cmpgt_epi16(g2, ats), _mm_cmpgt_epi16(g3, ats)));
      const auto g = static_cast<std::uint32_t>(groups - 1 + laneSum(aboveG));
      int r = at - m_groupBefore[g];
      const std::int16_t* before = m_wordBefore + g * groupWords;
      const auto* row = reinterpret_cast<const __m128i*>(before);
      const __m128i rs = _mm_set1_epi16(static_cast<short>(r));
      const __m128i aboveW = _mm_add_epi16(
          _mm_add_epi16(_mm_cmpgt_epi16(_mm_load_si128(row), rs),
                        _mm_cmpgt_epi16(_mm_load_si128(row + 1), rs)),
          _mm_add_epi16(_mm_cmpgt_epi16(_mm_load_si128(row + 2), rs),
                        _mm_cmpgt_epi16(_mm_load_si128(row + 3), rs)));
      const auto w = static_cast<std::uint32_t>(groupWords - 1 + laneSum(aboveW));
      r -= before[w];
      const std::uint32_t word = g * groupWords + w;
      slot[i] = word * wordBits +
                static_cast<std::uint32_t>(selectBit(m_bits[word], static_cast<std::uint32_t>(r)));
    }
    std::uint32_t takenIn[groups] = {};
    const __m128i firstLanes = _mm_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7);
    const __m128i eight = _mm_set1_epi16(8);
    for (int i = 0; i < n; ++i) {
      const std::uint32_t word = takeSlot(slot[i], last - i);
      // The counts before the words behind it in its group go down by one.
      const __m128i ws = _mm_set1_epi16(static_cast<short>(word % groupWords));
      auto* row = reinterpret_cast<__m128i*>(m_wordBefore + word / groupWords * groupWords);
      __m128i lanes = firstLanes;
      for (int v = 0; v < 4; ++v) {
        row[v] = _mm_add_epi16(row[v], _mm_cmpgt_epi16(lanes, ws));
        lanes = _mm_add_epi16(lanes, eight);
      }
      ++takenIn[word / groupWords];
    }
    lowerGroups(takenIn, n);
  }

  // The same with 256-bit vectors and bit deposit, on a processor that has
  // them (avx2Available); only k[0 .. n) are read.
  __attribute__((target("avx2,bmi,bmi2,popcnt")))
  void takeAvx2(const int* k, int n, std::int32_t* last) {
    refillIfShort<lxShuffleWay::avx2>();
    // The counts before the groups, compared as signed integers with the
    // positions: both are moved down by 0x8000.
    const __m256i flip = _mm256_set1_epi16(static_cast<short>(0x8000));
    const auto* gb = reinterpret_cast<const __m256i*>(m_groupBefore);
    const __m256i g0 = _mm256_xor_si256(_mm256_load_si256(gb), flip);
    const __m256i g1 = _mm256_xor_si256(_mm256_load_si256(gb + 1), flip);
    // The positions, one draw after the other, as positionsAtStart finds
    // them, with the t in two vectors of sixteen lanes, and their groups:
    // the last group whose count is at most the position.
    std::uint32_t groupOf[batch];
    std::int32_t inGroup[batch];
    __m256i t0 = _mm256_set1_epi16(-1);
    __m256i t1 = t0;
    for (int i = 0; i < n; ++i) {
      const int key = k[i];
      const __m256i keys = _mm256_set1_epi16(static_cast<short>(key));
      // Each lane above key is -1 in above0 or above1; t goes down by one
      // there.
      const __m256i above0 = _mm256_cmpgt_epi16(t0, keys);
      const __m256i above1 = _mm256_cmpgt_epi16(t1, keys);
      t0 = _mm256_add_epi16(t0, above0);
      t1 = _mm256_add_epi16(t1, above1);
      const int at = key + i - countLanes(above0, above1);
      // Lane i (which held -1) takes key.
      t0 = _mm256_blendv_epi8(t0, keys, _mm256_loadu_si256(
                                            reinterpret_cast<const __m256i*>(laneAt.at + batch - i)));
      t1 = _mm256_blendv_epi8(t1, keys, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(
                                            laneAt.at + batch + 16 - i)));
      const __m256i ats = _mm256_set1_epi16(static_cast<short>(at ^ 0x8000));
      const auto g = static_cast<std::uint32_t>(
          groups - 1 - countLanes(_mm256_cmpgt_epi16(g0, ats), _mm256_cmpgt_epi16(g1, ats)));
      groupOf[i] = g;
      inGroup[i] = at - m_groupBefore[g];
    }
    // The words and the bits.
    std::uint32_t slot[batch];
    depositSlots<wordsOf256>(groupOf, inGroup, n, slot);
    // The slots taken, and the counts after them.
    std::uint32_t takenIn[groups] = {};
    const __m256i firstLanes =
        _mm256_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    const __m256i secondLanes = _mm256_add_epi16(firstLanes, _mm256_set1_epi16(16));
    for (int i = 0; i < n; ++i) {
      const std::uint32_t word = takeSlot(slot[i], last - i);
      // The counts before the words behind it in its group go down by one.
      const __m256i ws = _mm256_set1_epi16(static_cast<short>(word % groupWords));
      auto* row = reinterpret_cast<__m256i*>(m_wordBefore + word / groupWords * groupWords);
      _mm256_store_si256(row, _mm256_add_epi16(_mm256_load_si256(row),
                                               _mm256_cmpgt_epi16(firstLanes, ws)));
      _mm256_store_si256(row + 1, _mm256_add_epi16(_mm256_load_si256(row + 1),
                                                   _mm256_cmpgt_epi16(secondLanes, ws)));
      ++takenIn[word / groupWords];
    }
    lowerGroups(takenIn, n);
  }

  // The same with 512-bit vectors and bit deposit, on a processor that has
  // them (wideAvailable), from the positions at the batch's start of its
  // draws, at[0 .. n), which widePositions has worked out. Meanwhile the
  // next nextN <= n draws are made into next, one with each element taken,
  // so that the processor makes them while it takes the elements.
  __attribute__((target("avx512f,avx512bw,bmi,bmi2,popcnt")))
  void takeWide(const std::uint16_t* at, int n, std::int32_t* last, exprDescendingDraws& random,
                int* next, int nextN) {
    refillIfShort<lxShuffleWay::wide>();
    const __m512i one = _mm512_set1_epi16(1);
    const __m512i lanes = _mm512_set_epi16(31, 30, 29, 28, 27, 26, 25, 24, 23, 22, 21, 20, 19,
                                           18, 17, 16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4,
                                           3, 2, 1, 0);
    // The groups of all the positions at once: the last group whose count
    // is at most the position, found by halving the groups in question
    // five times. The counts rise from group to group (the count before
    // the first group is 0, that of an unused group above every position).
    const __m512i groupCounts = _mm512_load_si512(m_groupBefore);
    const __m512i positions = _mm512_loadu_si512(at);
    __m512i group = _mm512_setzero_si512();
    for (int half = groups / 2; half > 0; half /= 2) {
      const __m512i further = _mm512_add_epi16(group, _mm512_set1_epi16(static_cast<short>(half)));
      group = _mm512_mask_mov_epi16(
          group,
          _mm512_cmple_epu16_mask(_mm512_permutexvar_epi16(further, groupCounts), positions),
          further);
    }
    alignas(64) std::uint16_t groupOf[batch];
    alignas(64) std::uint16_t inGroup[batch];
    _mm512_store_si512(groupOf, group);
    _mm512_store_si512(inGroup,
                       _mm512_sub_epi16(positions, _mm512_permutexvar_epi16(group, groupCounts)));
    // The words and the bits.
    std::uint32_t slot[batch];
    for (int i = 0; i < n; ++i) {
      const std::uint32_t g = groupOf[i];
      const int r = inGroup[i];
      const std::int16_t* before = m_wordBefore + g * groupWords;
      const std::uint32_t word =
          g * groupWords +
          static_cast<std::uint32_t>(__builtin_popcount(_mm512_cmple_epi16_mask(
                                         _mm512_load_si512(before),
                                         _mm512_set1_epi16(static_cast<short>(r)))) -
                                     1);
      const int inWord = r - m_wordBefore[word];
      slot[i] = word * wordBits + static_cast<std::uint32_t>(__builtin_ctzll(
                                      _pdep_u64(std::uint64_t{1} << inWord, m_bits[word])));
      // The window of a large count does not fit the nearest cache: the
      // slot's element is fetched while the other slots are found.
      _mm_prefetch(reinterpret_cast<const char*>(m_element + slot[i]), _MM_HINT_T0);
    }
    // The slots taken, and the counts after them.
    alignas(64) std::uint16_t takenIn[groups] = {};
    // The generator in locals of its own, which the stores below cannot
    // reach, so that it stays in registers.
    exprDescendingDraws draws = random;
    for (int i = 0; i < n; ++i) {
      if (i < nextN) next[i] = draws.next();
      const std::uint32_t word = takeSlot(slot[i], last - i);
      std::int16_t* before = m_wordBefore + word / groupWords * groupWords;
      const __m512i row = _mm512_load_si512(before);
      const auto behind = static_cast<__mmask32>(0xFFFFFFFEu << (word % groupWords));
      _mm512_store_si512(before, _mm512_mask_sub_epi16(row, behind, row, one));
      ++takenIn[word / groupWords];
    }
    random = draws;
    // The slots taken before each group: the sums of takenIn over the
    // groups before it, added up by lanes 1, 2, 4, 8 and 16 apart.
    __m512i takenBefore = _mm512_maskz_permutexvar_epi16(
        0xFFFFFFFEu, _mm512_sub_epi16(lanes, one), _mm512_load_si512(takenIn));
    for (int apart = 1; apart < groups; apart *= 2)
      takenBefore = _mm512_add_epi16(
          takenBefore, _mm512_maskz_permutexvar_epi16(
                           static_cast<__mmask32>(0xFFFFFFFFu << apart),
                           _mm512_sub_epi16(lanes, _mm512_set1_epi16(static_cast<short>(apart))),
                           takenBefore));
    const auto inUse = static_cast<__mmask32>((std::uint64_t{1} << m_groups) - 1);
    _mm512_store_si512(m_groupBefore,
                       _mm512_mask_sub_epi16(groupCounts, inUse, groupCounts, takenBefore));
    m_live -= n;
  }

 private:
  // Refills the window when the next batch could reach past its elements
  // while elements are left behind it.
  template <lxShuffleWay Way>
  void refillIfShort() {
    if (m_live < reach + batch && m_nextFresh < m_count) refill<Way>();
  }

  // The slots of n positions, found in the words and the bits: position i
  // is in group groupOf[i], with inGroup[i] marked slots before it in the
  // group. Its word, the last of the group whose count is at most
  // inGroup[i], is found by Words::last over the group's counts; its bit by
  // bit deposit. Called only from the ways that have what Words and bit
  // deposit need, into which it is inlined.
  template <class Words>
  __attribute__((always_inline, target("bmi,bmi2"))) void depositSlots(
      const std::uint32_t* groupOf, const std::int32_t* inGroup, int n,
      std::uint32_t* slot) const {
    for (int i = 0; i < n; ++i) {
      const std::uint32_t g = groupOf[i];
      const int r = inGroup[i];
      const std::int16_t* before = m_wordBefore + g * groupWords;
      const std::uint32_t word = g * groupWords + Words::last(before, r);
      const int inWord = r - m_wordBefore[word];
      slot[i] = word * wordBits + static_cast<std::uint32_t>(__builtin_ctzll(
                                      _pdep_u64(std::uint64_t{1} << inWord, m_bits[word])));
    }
  }

  // The element in the slot into out, its mark cleared; the slot's word.
  std::uint32_t takeSlot(std::uint32_t slot, std::int32_t* out) {
    *out = m_element[slot];
    const std::uint32_t word = slot / wordBits;
    m_bits[word] &= ~(std::uint64_t{1} << (slot % wordBits));
    return word;
  }

  // The counts before the groups after n slots were taken, takenIn[g] of
  // them in group g.
  void lowerGroups(const std::uint32_t* takenIn, int n) {
    std::uint32_t taken = 0;
    for (int g = 0; g < m_groups; ++g) {
      m_groupBefore[g] = static_cast<std::uint16_t>(m_groupBefore[g] - taken);
      taken += takenIn[g];
    }
    m_live -= n;
  }

  // Moves the elements still in the window to its front, in their order,
  // fills the slots behind them with the next elements not yet in it, and
  // recomputes the bitmap and the counts of the groups in use. At the first
  // refill of a shuffle nothing is live, and the bits left by an earlier
  // shuffle are not read.
  template <lxShuffleWay Way>
  void refill() {
    std::int32_t* const element = m_element;
    std::uint64_t* const bits = m_bits;
    std::int32_t filled = 0;
    if (m_live > 0) {
      if constexpr (Way == lxShuffleWay::wide)
        filled = compactWide();
      else if constexpr (Way == lxShuffleWay::avx2)
        filled = compactAvx2();
      else
        for (int word = 0; word < m_groups * groupWords; ++word)
          for (std::uint64_t marked = bits[word]; marked != 0; marked &= marked - 1)
            element[filled++] = element[word * wordBits + __builtin_ctzll(marked)];
    }
    std::int32_t fresh = m_nextFresh;
    const std::int32_t end = std::min(m_count, fresh + (m_slots - filled));
    if (m_values)
      while (fresh < end) element[filled++] = m_values[fresh++];
    else
      while (fresh < end) element[filled++] = fresh++;
    m_nextFresh = fresh;
    m_live = filled;
    std::int32_t total = 0;
    for (int g = 0; g < m_groups; ++g) {
      m_groupBefore[g] = static_cast<std::uint16_t>(total);
      std::int32_t inGroup = 0;
      for (int w = 0; w < groupWords; ++w) {
        const int word = g * groupWords + w;
        const std::int32_t marked = std::clamp(filled - word * wordBits, 0, wordBits);
        bits[word] = marked == wordBits ? ~std::uint64_t{0} : (std::uint64_t{1} << marked) - 1;
        m_wordBefore[word] = static_cast<std::int16_t>(inGroup);
        inGroup += marked;
      }
      total += inGroup;
    }
  }

  // Moves the elements still in the window to its front, in their order,
  // eight slots at a time; the number of them. Elements are left in the
  // window at a refill only when the count is above the window's slots, so
  // that every slot is in use and holds an element. The eight slots are
  // read before they are written, and each write of eight ends within the
  // slots read; the slots it writes past the elements moved are written
  // again or left unmarked.
  __attribute__((target("avx2,bmi,bmi2,popcnt")))
  std::int32_t compactAvx2() {
    std::int32_t* const element = m_element;
    std::int32_t filled = 0;
    for (int word = 0; word < windowWords; ++word) {
      const std::uint64_t marked = m_bits[word];
      const auto* from = reinterpret_cast<const __m256i*>(element + word * wordBits);
      for (int part = 0; part < wordBits / 8; ++part) {
        const auto live = static_cast<std::uint32_t>((marked >> (8 * part)) & 0xFF);
        const __m256i moved = _mm256_permutevar8x32_epi32(
            _mm256_loadu_si256(from + part),
            _mm256_cvtepu8_epi32(_mm_loadl_epi64(
                reinterpret_cast<const __m128i*>(liveLanes.at + live))));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(element + filled), moved);
        filled += __builtin_popcount(live);
      }
    }
    return filled;
  }

  // Moves the elements still in the window to its front, in their order,
  // sixteen slots at a time; the number of them.
  __attribute__((target("avx512f,avx512bw,bmi,bmi2,popcnt")))
  std::int32_t compactWide() {
    std::int32_t* const element = m_element;
    std::int32_t filled = 0;
    for (int word = 0; word < m_groups * groupWords; ++word) {
      const std::uint64_t marked = m_bits[word];
      if (marked == 0) continue;
      for (int part = 0; part < wordBits / 16; ++part) {
        const auto live = static_cast<__mmask16>(marked >> (16 * part));
        // Only the marked slots are read and only as many slots are
        // written as were marked, none of them behind the slots read.
        const __m512i kept = _mm512_maskz_compress_epi32(
            live, _mm512_maskz_loadu_epi32(live, element + word * wordBits + 16 * part));
        const int n = __builtin_popcount(live);
        _mm512_mask_storeu_epi32(element + filled, static_cast<__mmask16>((1u << n) - 1), kept);
        filled += n;
      }
    }
    return filled;
  }

  std::int32_t m_count = 0;
  std::int32_t m_slots = 0;
  int m_groups = 0;                    // the groups that hold slots
  std::int32_t* m_element = nullptr;   // the element in each slot
  std::int32_t m_live = 0;       // marked slots
  std::int32_t m_nextFresh = 0;  // the first element not yet in the window
  const std::int32_t* m_values = nullptr;  // the elements, or null for 0, 1, ...
  alignas(64) std::uint64_t m_bits[windowWords] = {};
  alignas(64) std::uint16_t m_groupBefore[groups] = {};
  alignas(64) std::int16_t m_wordBefore[windowWords] = {};
};

namespace {

// The draws of a shuffle of count elements from the window, which start has
// set up for it, each batch taken by Take::batch. The generator gives the
// draws a chunk at a time; the window takes them a batch at a time, the last
// batch of a chunk perhaps shorter, its place filled with draws of 0.
template <class Take>
__attribute__((always_inline)) inline void drawInBatches(lxDrawWindow& window,
                                                         std::int32_t count,
                                                         std::int32_t* order) {
  constexpr int chunk = 512;
  int draws[chunk + batch];
  for (std::int32_t drawn = 0; drawn < count;) {
    const int n = static_cast<int>(std::min<std::int32_t>(chunk, count - drawn));
    exprRandomBelowDescending(count - drawn, n, draws);
    std::fill(draws + n, draws + n + batch, 0);
    for (int b = 0; b < n; b += batch) {
      const int m = std::min(batch, n - b);
      Take::batch(window, draws + b, m, order + (count - 1 - drawn));
      drawn += m;
    }
  }
}

struct portableBatch {
  static void batch(lxDrawWindow& window, const int* k, int n, std::int32_t* last) {
    window.takePortable(k, n, last);
  }
};

struct avx2Batch {
  __attribute__((target("avx2,bmi,bmi2,popcnt")))
  static void batch(lxDrawWindow& window, const int* k, int n, std::int32_t* last) {
    window.takeAvx2(k, n, last);
  }
};


// Each way of taking is a function of its own, so that the compiler gives
// its loops the registers to itself; the 256-bit and the wide one are
// compiled for the instructions they use, so that their batches are taken
// within them.
__attribute__((noinline)) void drawPortable(lxDrawWindow& window, std::int32_t count,
                                            std::int32_t* order) {
  drawInBatches<portableBatch>(window, count, order);
}

__attribute__((noinline, target("avx2,bmi,bmi2,popcnt")))
void drawAvx2(lxDrawWindow& window, std::int32_t count, std::int32_t* order) {
  drawInBatches<avx2Batch>(window, count, order);
}

// The wide way takes the draws four batches at a time: their positions are
// worked out side by side (widePositions), then the batches are taken one
// after the other, and while they are taken the draws of the next four
// batches are made. The generator gives the draws in their order, so it
// advances as with all of them made at once.
__attribute__((noinline, target("avx512f,avx512bw,bmi,bmi2,popcnt")))
void drawWide(lxDrawWindow& window, std::int32_t count, std::int32_t* order) {
  constexpr int quad = widePositionBatches * batch;
  alignas(64) int draws[2][quad];
  alignas(64) std::uint16_t at[quad];
  exprRandomDescending random(count);
  int now = 0;
  std::int32_t made = std::min<std::int32_t>(quad, count);
  for (std::int32_t i = 0; i < made; ++i) draws[now][i] = random.next();
  for (std::int32_t drawn = 0; drawn < count; now ^= 1) {
    const int n = static_cast<int>(made - drawn);
    std::fill(draws[now] + n, draws[now] + quad, 0);
    widePositions(draws[now], widePositionBatches, at);
    const int nextN = static_cast<int>(std::min<std::int32_t>(quad, count - made));
    for (int b = 0; b < n; b += batch) {
      const int m = std::min(batch, n - b);
      window.takeWide(at + b, m, order + (count - 1 - drawn), random.draws(), draws[now ^ 1] + b,
                      std::clamp(nextN - b, 0, batch));
      drawn += m;
    }
    made += nextN;
  }
}

}  // namespace

namespace {

// The order for a small count in the wide way: the elements stay where they
// are, a bitmap of count bits marks those remaining, and the draws are taken
// in batches as from the window, with the counts of the marked bits before
// each word worked out afresh before each batch.
__attribute__((noinline, target("avx512f,avx512bw,bmi,bmi2,popcnt")))
void drawSmallWide(std::int32_t count, const std::int32_t* values, std::int32_t* order) {
  constexpr int smallWords = smallCount / wordBits;
  static_assert(smallWords <= batch && smallCount % (widePositionBatches * batch) == 0);
  alignas(64) std::uint64_t bits[smallWords];
  for (int word = 0; word < smallWords; ++word) {
    const std::int32_t marked = std::clamp(count - word * wordBits, 0, wordBits);
    bits[word] = marked == wordBits ? ~std::uint64_t{0} : (std::uint64_t{1} << marked) - 1;
  }
  alignas(64) int draws[smallCount];
  alignas(64) std::uint16_t at[smallCount];
  exprRandomBelowDescending(count, count, draws);
  const int batches = (count + widePositionBatches * batch - 1) / (widePositionBatches * batch) *
                      widePositionBatches;
  std::fill(draws + count, draws + batches * batch, 0);
  widePositions(draws, batches, at);
  for (std::int32_t drawn = 0; drawn < count; drawn += batch) {
    const int n = static_cast<int>(std::min<std::int32_t>(batch, count - drawn));
    // The marked bits before each word; the lanes after the words' are
    // above every position.
    alignas(64) std::uint16_t before[batch];
    std::fill(before + smallWords, before + batch, unusedGroup);
    int total = 0;
    for (int word = 0; word < smallWords; ++word) {
      before[word] = static_cast<std::uint16_t>(total);
      total += __builtin_popcountll(bits[word]);
    }
    const __m512i counts = _mm512_load_si512(before);
    const __m512i positions = _mm512_loadu_si512(at + drawn);
    // The word of each position: the last whose count is at most it.
    __m512i word = _mm512_setzero_si512();
    for (int half = smallWords / 2; half > 0; half /= 2) {
      const __m512i further = _mm512_add_epi16(word, _mm512_set1_epi16(static_cast<short>(half)));
      word = _mm512_mask_mov_epi16(
          word, _mm512_cmple_epu16_mask(_mm512_permutexvar_epi16(further, counts), positions),
          further);
    }
    alignas(64) std::uint16_t wordOf[batch];
    alignas(64) std::uint16_t inWord[batch];
    _mm512_store_si512(wordOf, word);
    _mm512_store_si512(inWord,
                       _mm512_sub_epi16(positions, _mm512_permutexvar_epi16(word, counts)));
    std::uint32_t slot[batch];
    for (int i = 0; i < n; ++i)
      slot[i] = wordOf[i] * wordBits +
                static_cast<std::uint32_t>(__builtin_ctzll(
                    _pdep_u64(std::uint64_t{1} << inWord[i], bits[wordOf[i]])));
    std::int32_t* last = order + (count - 1 - drawn);
    for (int i = 0; i < n; ++i) {
      bits[slot[i] / wordBits] &= ~(std::uint64_t{1} << (slot[i] % wordBits));
      last[-i] = values ? values[slot[i]] : static_cast<std::int32_t>(slot[i]);
    }
  }
}

}  // namespace

lxShuffleScratch::lxShuffleScratch() = default;
lxShuffleScratch::~lxShuffleScratch() = default;

void lxShuffleScratch::release() {
  m_window.reset();
  m_element.reset();
  m_elementSlots = 0;
}

bool lxShuffleWayAvailable(lxShuffleWay way) {
  switch (way) {
    case lxShuffleWay::portable:
      return true;
    case lxShuffleWay::avx2:
      return avx2Available();
    case lxShuffleWay::wide:
      return wideAvailable();
  }
  return false;
}

void lxDrawShuffleOrder(std::int32_t count, std::int32_t* order, lxShuffleScratch& scratch,
                        lxShuffleWay way) {
  lxDrawShuffledValues(count, nullptr, order, scratch, way);
}

void lxDrawShuffledValues(std::int32_t count, const std::int32_t* values, std::int32_t* order,
                          lxShuffleScratch& scratch, lxShuffleWay way) {
  if (count <= 0) return;
  if (count <= smallCount) {
    if (count > smallWideCount && way == lxShuffleWay::wide && wideAvailable())
      drawSmallWide(count, values, order);
    else
      drawSmall(count, values, order);
    return;
  }
  // The memory is had before anything is drawn, and the scratch takes it
  // only when all of it could be had.
  const std::int32_t slots = std::min(count, windowSlots);
  std::unique_ptr<lxDrawWindow> window;
  if (!scratch.m_window) window = std::make_unique<lxDrawWindow>();
  if (scratch.m_elementSlots < slots) {
    // Grown by at least half again, so that counts that grow a little at
    // every shuffle (a graph gaining a vertex at every step) make it grow
    // only now and then.
    const std::int32_t grown = std::min(
        windowSlots, std::max(slots, scratch.m_elementSlots + scratch.m_elementSlots / 2));
    scratch.m_element.reset(new std::int32_t[static_cast<std::size_t>(grown)]);
    scratch.m_elementSlots = grown;
  }
  if (window) scratch.m_window = std::move(window);
  lxDrawWindow& taking = *scratch.m_window;
  taking.start(count, values, scratch.m_element.get());
  if (way == lxShuffleWay::wide && wideAvailable())
    drawWide(taking, count, order);
  else if (way == lxShuffleWay::avx2 && avx2Available())
    drawAvx2(taking, count, order);
  else
    drawPortable(taking, count, order);
}

namespace {

lxShuffleWay chosenWay() {
  return wideAvailable() ? lxShuffleWay::wide
         : avx2Chosen()  ? lxShuffleWay::avx2
                         : lxShuffleWay::portable;
}

}  // namespace

void lxDrawShuffleOrder(std::int32_t count, std::int32_t* order, lxShuffleScratch& scratch) {
  lxDrawShuffledValues(count, nullptr, order, scratch, chosenWay());
}

void lxDrawShuffledValues(std::int32_t count, const std::int32_t* values, std::int32_t* order,
                          lxShuffleScratch& scratch) {
  lxDrawShuffledValues(count, values, order, scratch, chosenWay());
}

void lxDrawShuffleOrder(std::int32_t count, std::int32_t* order) {
  lxShuffleScratch scratch;
  lxDrawShuffleOrder(count, order, scratch);
}
