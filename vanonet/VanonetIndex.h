#ifndef VANONET_INDEX_H
#define VANONET_INDEX_H

#include <cstdint>
#include <cstring>
#include <memory>

// A hash table from element pointers to values, for the graph's lookups by
// identity (which list entry holds an element, which copy stands for an
// original, which number a vertex is written with). Keys are only compared,
// never followed, so a key may be the address of a destroyed element. Open
// addressing with linear probing over a power-of-two table kept at most half
// full; a removal shifts the entries behind it back, so no marks are left.
template <class Value>
class VanonetIndex {
 public:
  VanonetIndex() = default;
  VanonetIndex(const VanonetIndex&) = delete;
  VanonetIndex& operator=(const VanonetIndex&) = delete;

  std::size_t size() const { return m_size; }

  // The value of key, or null when the key is not in the table.
  Value* find(const void* key) const {
    if (m_size == 0 || key == nullptr) return nullptr;
    for (std::size_t i = slotOf(key);; i = (i + 1) & m_mask) {
      if (m_slots[i].key == key) return &m_slots[i].value;
      if (m_slots[i].key == nullptr) return nullptr;
    }
  }

  bool contains(const void* key) const { return find(key) != nullptr; }

  // Enters key with value; false (and nothing changes) when the key is null
  // or already in the table. Throws std::bad_alloc, with nothing changed,
  // when the table must grow and memory cannot be had.
  bool insert(const void* key, const Value& value) {
    if (key == nullptr) return false;
    if (2 * (m_size + 1) > m_capacity) grow(2 * (m_size + 1));
    std::size_t i = slotOf(key);
    for (; m_slots[i].key != nullptr; i = (i + 1) & m_mask)
      if (m_slots[i].key == key) return false;
    m_slots[i].key = key;
    m_slots[i].value = value;
    ++m_size;
    return true;
  }

  // Removes key; false when it was not in the table.
  bool erase(const void* key) {
    if (m_size == 0 || key == nullptr) return false;
    std::size_t i = slotOf(key);
    while (m_slots[i].key != key) {
      if (m_slots[i].key == nullptr) return false;
      i = (i + 1) & m_mask;
    }
    // Shift back every following entry of the run that would no longer be
    // found past the freed slot.
    std::size_t hole = i;
    for (std::size_t j = (i + 1) & m_mask; m_slots[j].key != nullptr;
         j = (j + 1) & m_mask) {
      const std::size_t home = slotOf(m_slots[j].key);
      // Entry j may move into the hole when its home does not lie in the
      // cyclic range (hole, j].
      const bool homeInRange = hole <= j ? (hole < home && home <= j)
                                         : (hole < home || home <= j);
      if (!homeInRange) {
        m_slots[hole] = m_slots[j];
        hole = j;
      }
    }
    m_slots[hole].key = nullptr;
    --m_size;
    return true;
  }

  void clear() {
    m_slots.reset();
    m_capacity = 0;
    m_mask = 0;
    m_size = 0;
  }

  // Removes every entry but keeps the table for the next ones, unless it
  // is much larger than the entries it held (emptying it then costs about
  // what filling it did) or it has more than room slots.
  void removeAll(std::size_t room = static_cast<std::size_t>(-1)) {
    if (m_capacity > 64 && (m_capacity > 16 * m_size || m_capacity > room)) {
      clear();
      return;
    }
    if (m_size == 0) return;
    for (std::size_t k = 0; k < m_capacity; ++k) m_slots[k].key = nullptr;
    m_size = 0;
  }

  // Makes room for count entries without growing again; throws
  // std::bad_alloc, with nothing changed, when memory cannot be had.
  void reserve(std::size_t count) {
    if (2 * count > m_capacity) grow(2 * count);
  }

 private:
  struct Slot {
    const void* key = nullptr;
    Value value{};
  };

  std::size_t slotOf(const void* key) const { return slotOf(key, m_mask); }

  static std::size_t slotOf(const void* key, std::size_t mask) {
    std::uint64_t h = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(key));
    h ^= h >> 29;
    h *= 0x9E3779B97F4A7C15ull;
    return static_cast<std::size_t>(h >> 32) & mask;
  }

  // The new table is had before anything changes: when memory cannot be
  // had, the table stays as it was (std::bad_alloc).
  void grow(std::size_t minimum) {
    std::size_t capacity = 16;
    while (capacity < minimum) capacity *= 2;
    std::unique_ptr<Slot[]> slots(new Slot[capacity]);
    const std::size_t mask = capacity - 1;
    for (std::size_t k = 0; k < m_capacity; ++k)
      if (m_slots[k].key != nullptr) {
        std::size_t i = slotOf(m_slots[k].key, mask);
        while (slots[i].key != nullptr) i = (i + 1) & mask;
        slots[i] = m_slots[k];
      }
    m_slots = std::move(slots);
    m_capacity = capacity;
    m_mask = mask;
  }

  std::unique_ptr<Slot[]> m_slots;
  std::size_t m_capacity = 0;
  std::size_t m_mask = 0;
  std::size_t m_size = 0;
};

#endif
