#ifndef ZELTO_MATRIX_H
#define ZELTO_MATRIX_H

// matrix: a two-dimensional array made of x row vectors of y elements each.
// Element (i, j) is element j of row i; j is checked by the row's assertion.

#include "vector.h"
#include "zeltoAssert.h"

#include <cstdint>
#include <utility>

template <class T>
class matrix {
 public:
  // x rows of y zero elements.
  matrix(int x, int y) {
    zeltoAssert(x > 0);
    zeltoAssert(y > 0);
    m_x = x;
    m_y = y;
    rows = new vector<T>*[x];
    for (int i = 0; i < x; ++i) rows[i] = new vector<T>(y);
  }

  matrix(const matrix& other) : m_x(other.m_x), m_y(other.m_y) {
    rows = new vector<T>*[m_x];
    for (int i = 0; i < m_x; ++i) rows[i] = new vector<T>(*other.rows[i]);
  }

  matrix& operator=(const matrix& other) {
    if (this != &other) {
      matrix copy(other);
      std::swap(rows, copy.rows);
      std::swap(m_x, copy.m_x);
      std::swap(m_y, copy.m_y);
    }
    return *this;
  }

  ~matrix() {
    for (int i = 0; i < m_x; ++i) delete rows[i];
    delete[] rows;
  }

  T& operator()(int i, int j) { return (*rows[i])[j]; }
  T operator()(int i, int j) const {
    return static_cast<const vector<T>&>(*rows[i])[j];
  }

  std::int32_t rowCount() const { return m_x; }
  std::int32_t columnCount() const { return m_y; }

 private:
  vector<T>** rows = nullptr;
  std::int32_t m_x = 0;
  std::int32_t m_y = 0;
};

#endif
