#ifndef LX_SHUFFLE_ORDER_H
#define LX_SHUFFLE_ORDER_H

#include <cstdint>

// The order in which lxList::shuffle puts count elements, drawn from the
// calling thread's generator as it stands (it is not reseeded here): count
// times, the element at position exprRandomBelow(remaining) of the elements
// not yet drawn is drawn, and the element drawn first goes last. On return
// order[j] is the former position of the element that goes to position j.
// The generator advances by exactly count draws, as count calls of
// exprRandomBelow would advance it.
void lxDrawShuffleOrder(std::int32_t count, std::int32_t* order);

#endif
