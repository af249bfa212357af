#ifndef LX_SHUFFLE_ORDER_H
#define LX_SHUFFLE_ORDER_H

#include <cstdint>
#include <memory>

class lxDrawWindow;

// The ways a shuffle of more than a few elements can be drawn: one for any
// x86-64 processor, one for processors that have the 256-bit vector
// instructions (AVX2) and bit deposit (BMI2), and one for processors that
// have the 512-bit vector instructions (AVX-512BW) and bit deposit.
// lxDrawShuffleOrder takes the last of them that the processor has, but the
// portable one rather than the 256-bit one on processors whose bit deposit is
// slow. All give the same order.
enum class lxShuffleWay { portable, avx2, wide };

// The memory that shuffles of more than a few elements draw in, kept by its
// owner from one shuffle to the next, so that shuffling again does not
// allocate it again: a graph whose vertex list is shuffled before every
// randomised match search keeps one. It grows with the largest count drawn
// in it, up to a bound (the window's slots, a little over 256 KiB with the
// window itself), and is freed with its owner or by release. One shuffle at
// a time may use it.
class lxShuffleScratch {
 public:
  lxShuffleScratch();
  ~lxShuffleScratch();
  lxShuffleScratch(const lxShuffleScratch&) = delete;
  lxShuffleScratch& operator=(const lxShuffleScratch&) = delete;

  // Gives back the memory, as a new scratch has none; the next shuffle
  // that needs it makes it again.
  void release();

 private:
  friend void lxDrawShuffledValues(std::int32_t count, const std::int32_t* values,
                                   std::int32_t* order, lxShuffleScratch& scratch,
                                   lxShuffleWay way);
  std::unique_ptr<lxDrawWindow> m_window;
  std::unique_ptr<std::int32_t[]> m_element;
  std::int32_t m_elementSlots = 0;
};

// The order in which lxList::shuffle puts count elements, drawn from the
// calling thread's generator as it stands (it is not reseeded here): count
// times, the element at position exprRandomBelow(remaining) of the elements
// not yet drawn is drawn, and the element drawn first goes last. On return
// order[j] is the former position of the element that goes to position j.
// The generator advances by exactly count draws, as count calls of
// exprRandomBelow would advance it.
//
// Small counts need no memory; larger ones are drawn in the scratch, which
// is made or grown first when it has too little room. When that memory
// cannot be had, std::bad_alloc is thrown before anything is drawn: the
// generator has not moved and the scratch is as it was.
void lxDrawShuffleOrder(std::int32_t count, std::int32_t* order,
                        lxShuffleScratch& scratch);

// The same in the given way, or in the portable one where the processor
// lacks what the given way needs.
void lxDrawShuffleOrder(std::int32_t count, std::int32_t* order,
                        lxShuffleScratch& scratch, lxShuffleWay way);

// The same order, applied to count values: on return order[j] is values[i],
// i the former position of the element that goes to position j, so that
// order holds the values in their shuffled order at no more cost than the
// positions. values and order do not overlap. The generator, the scratch and
// a failure are as with lxDrawShuffleOrder; on a failure order is untouched.
void lxDrawShuffledValues(std::int32_t count, const std::int32_t* values, std::int32_t* order,
                          lxShuffleScratch& scratch);
void lxDrawShuffledValues(std::int32_t count, const std::int32_t* values, std::int32_t* order,
                          lxShuffleScratch& scratch, lxShuffleWay way);

// Whether this processor has what the given way needs.
bool lxShuffleWayAvailable(lxShuffleWay way);

// The same with a scratch of its own for this call.
void lxDrawShuffleOrder(std::int32_t count, std::int32_t* order);

#endif
