#include "lxShuffleOrder.h"

#include "exprRandom.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>

// A draw takes the element at position k of the elements not yet drawn,
// with k = (a value of the generator) % remaining, so k is never above
// exprRandMax: every draw falls among the first exprRandMax + 1 remaining
// elements. The draws are therefore made from a window over the front of
// the remaining sequence, refilled from the elements behind it (which no
// draw has reached yet) whenever fewer than exprRandMax + 1 are left in it.
//
// Small counts are drawn without the window, from a plain array (see
// drawSmall).
//
// The window's slots hold elements in their remaining order; a bitmap marks
// the slots still holding one. The k-th marked slot is found through counts
// of the marked slots before each group of words and before each word
// within its group; both searches and both updates are counts over short
// arrays without data-dependent branches.

namespace {

constexpr std::int32_t reach = exprRandMax + 1;
constexpr std::int32_t windowSlots = 2 * reach;
constexpr int wordBits = 64;
constexpr int windowWords = windowSlots / wordBits;
constexpr int groupWords = 32;
constexpr int groups = windowWords / groupWords;
static_assert(groups * groupWords * wordBits == windowSlots);
static_assert((groupWords - 1) * wordBits <= 32767,
              "the counts before a word fit a 16-bit integer");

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

// The order for a small count: the remaining elements in their order in an
// array, the one drawn taken out by moving the rest of the array down.
void drawSmall(std::int32_t count, std::int32_t* order) {
  std::int32_t remaining[smallCount];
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

}  // namespace

// The window, kept in a scratch for its next shuffles: set up for a count
// by start, which leaves it as a new window would be. Only the groups of
// words that hold the count's slots are set up and searched.
class lxDrawWindow {
 public:
  // Ready for a shuffle of count elements, with room for min(count,
  // windowSlots) of them in element.
  void start(std::int32_t count, std::int32_t* element) {
    m_count = count;
    m_slots = std::min(count, windowSlots);
    m_groups = (m_slots + groupWords * wordBits - 1) / (groupWords * wordBits);
    m_element = element;
    m_live = 0;
    m_nextFresh = 0;
  }

  // Whether the count uses every group of words.
  bool whole() const { return m_groups == groups; }

  // The element at position k of those not yet drawn, taken out of the
  // window; k is below exprRandMax + 1 and below the number not yet drawn.
  // Whole: the window uses every group (whole() holds), whose number the
  // loops then have as a constant.
  template <bool Whole>
  std::int32_t take(std::int32_t k) {
    if (m_live < reach && m_nextFresh < m_count) refill();
    const int inUse = Whole ? groups : m_groups;
    // The counts before the first group and before the first word of a
    // group are 0, so at least one of each is at most k; the groups after
    // those in use are not looked at. The searches run over the same arrays
    // as the updates below, so that each load takes its data from one
    // earlier store.
    int g = -1;
    for (int i = 0; i < inUse; ++i) g += m_groupBefore[i] <= k ? 1 : 0;
    k -= m_groupBefore[g];
    std::int16_t* before = m_wordBefore + g * groupWords;
    const auto key = static_cast<std::int16_t>(k);
    int w = -1;
    for (int i = 0; i < groupWords; ++i) w += before[i] <= key ? 1 : 0;
    k -= before[w];
    const int word = g * groupWords + w;
    const int bit = selectBit(m_bits[word], static_cast<std::uint32_t>(k));
    m_bits[word] &= ~(std::uint64_t{1} << bit);
    for (int i = 0; i < inUse; ++i) m_groupBefore[i] -= i > g ? 1 : 0;
    for (int i = 0; i < groupWords; ++i)
      before[i] = static_cast<std::int16_t>(before[i] - (i > w ? 1 : 0));
    --m_live;
    return m_element[word * wordBits + bit];
  }

 private:
  // Moves the elements still in the window to its front, in their order,
  // fills the slots behind them with the next elements not yet in it, and
  // recomputes the bitmap and the counts of the groups in use. At the first
  // refill of a shuffle nothing is live, and the bits left by an earlier
  // shuffle are not read.
  void refill() {
    const int words = m_groups * groupWords;
    std::int32_t filled = 0;
    if (m_live > 0)
      for (int word = 0; word < words; ++word)
        for (std::uint64_t bits = m_bits[word]; bits != 0; bits &= bits - 1)
          m_element[filled++] = m_element[word * wordBits + __builtin_ctzll(bits)];
    while (filled < m_slots && m_nextFresh < m_count)
      m_element[filled++] = m_nextFresh++;
    m_live = filled;
    std::int32_t total = 0;
    for (int g = 0; g < m_groups; ++g) {
      m_groupBefore[g] = total;
      std::int32_t inGroup = 0;
      for (int w = 0; w < groupWords; ++w) {
        const int word = g * groupWords + w;
        const std::int32_t marked =
            std::clamp(filled - word * wordBits, 0, wordBits);
        m_bits[word] = marked == wordBits ? ~std::uint64_t{0}
                                          : (std::uint64_t{1} << marked) - 1;
        m_wordBefore[word] = static_cast<std::int16_t>(inGroup);
        inGroup += marked;
      }
      total += inGroup;
    }
  }

  std::int32_t m_count = 0;
  std::int32_t m_slots = 0;
  int m_groups = 0;                    // the groups that hold slots
  std::int32_t* m_element = nullptr;   // the element in each slot
  std::int32_t m_live = 0;       // marked slots
  std::int32_t m_nextFresh = 0;  // the first element not yet in the window
  alignas(64) std::uint64_t m_bits[windowWords] = {};
  alignas(64) std::int32_t m_groupBefore[groups] = {};
  alignas(64) std::int16_t m_wordBefore[windowWords] = {};
};

namespace {

// The draws of a shuffle of count elements from the window, which start has
// set up for it. Each way of taking is a function of its own, so that the
// compiler gives its loop the registers to itself. The elements drawn go
// into the local array first: a store into the caller's order could, for
// all the compiler knows, change the window, whose counts it would then
// read again after every store.
template <bool Whole>
__attribute__((noinline)) void drawFromWindow(lxDrawWindow& window, std::int32_t count,
                                              std::int32_t* order) {
  constexpr int batch = 512;
  int draws[batch];
  for (std::int32_t drawn = 0; drawn < count;) {
    const int n = static_cast<int>(std::min<std::int32_t>(batch, count - drawn));
    exprRandomBelowDescending(count - drawn, n, draws);
    for (int i = 0; i < n; ++i) draws[i] = window.take<Whole>(draws[i]);
    for (int i = 0; i < n; ++i, ++drawn) order[count - 1 - drawn] = draws[i];
  }
}

}  // namespace

lxShuffleScratch::lxShuffleScratch() = default;
lxShuffleScratch::~lxShuffleScratch() = default;

void lxDrawShuffleOrder(std::int32_t count, std::int32_t* order,
                        lxShuffleScratch& scratch) {
  if (count <= 0) return;
  if (count <= smallCount) {
    drawSmall(count, order);
    return;
  }
  // The memory is had before anything is drawn.
  const std::int32_t slots = std::min(count, windowSlots);
  if (!scratch.m_window) scratch.m_window = std::make_unique<lxDrawWindow>();
  if (scratch.m_elementSlots < slots) {
    // Grown by at least half again, so that counts that grow a little at
    // every shuffle (a graph gaining a vertex at every step) make it grow
    // only now and then.
    const std::int32_t grown = std::min(
        windowSlots, std::max(slots, scratch.m_elementSlots + scratch.m_elementSlots / 2));
    scratch.m_element.reset(new std::int32_t[static_cast<std::size_t>(grown)]);
    scratch.m_elementSlots = grown;
  }
  lxDrawWindow& window = *scratch.m_window;
  window.start(count, scratch.m_element.get());
  if (window.whole())
    drawFromWindow<true>(window, count, order);
  else
    drawFromWindow<false>(window, count, order);
}

void lxDrawShuffleOrder(std::int32_t count, std::int32_t* order) {
  lxShuffleScratch scratch;
  lxDrawShuffleOrder(count, order, scratch);
}
