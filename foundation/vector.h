#ifndef ZELTO_VECTOR_H
#define ZELTO_VECTOR_H

// vector: an array of fixed length that checks its arguments by assertion.
// The arithmetic operations are meant for vectors of reals (positions,
// displacements and forces of the layouts); element-wise operations require
// vectors of the same size.

#include "zeltoAssert.h"

#include <cmath>
#include <cstdint>

template <class T>
class vector {
 public:
  // A vector of no elements; it only serves as the target of an assignment.
  vector() = default;

  // size elements, every one zero.
  explicit vector(int size) {
    zeltoAssert(size > 0);
    m_size = size;
    data = new T[size]();
  }

  // size elements, every one equal to value.
  vector(int size, T value) {
    zeltoAssert(size > 0);
    m_size = size;
    data = new T[size];
    for (int i = 0; i < size; ++i) data[i] = value;
  }

  vector(const vector& other) : m_size(other.m_size) {
    if (m_size > 0) {
      data = new T[m_size];
      for (int i = 0; i < m_size; ++i) data[i] = other.data[i];
    }
  }

  vector(vector&& other) noexcept : m_size(other.m_size), data(other.data) {
    other.m_size = 0;
    other.data = nullptr;
  }

  ~vector() { delete[] data; }

  // Copies into the existing array when the sizes agree; otherwise the array
  // is replaced by one of the other's size.
  vector& operator=(const vector& other) {
    if (this == &other) return *this;
    if (m_size != other.m_size) {
      T* fresh = other.m_size > 0 ? new T[other.m_size] : nullptr;
      delete[] data;
      data = fresh;
      m_size = other.m_size;
    }
    for (int i = 0; i < m_size; ++i) data[i] = other.data[i];
    return *this;
  }

  vector& operator=(vector&& other) noexcept {
    if (this != &other) {
      delete[] data;
      m_size = other.m_size;
      data = other.data;
      other.m_size = 0;
      other.data = nullptr;
    }
    return *this;
  }

  // 1 when the sizes agree and every element compares equal, else 0.
  int operator==(const vector& other) const {
    if (m_size != other.m_size) return 0;
    for (int i = 0; i < m_size; ++i)
      if (!(data[i] == other.data[i])) return 0;
    return 1;
  }

  T& operator[](int index) {
    zeltoAssert((index>=0) && (index<m_size));
    return data[index];
  }

  T operator[](int index) const {
    zeltoAssert((index>=0) && (index<m_size));
    return data[index];
  }

  std::int32_t size() const { return m_size; }

  vector& operator+=(const vector& v) {
    zeltoAssert(m_size == v.m_size);
    for (int i = 0; i < m_size; ++i) data[i] = data[i] + v.data[i];
    return *this;
  }

  vector operator-(const vector& v) const {
    zeltoAssert(m_size == v.m_size);
    vector result(*this);
    for (int i = 0; i < m_size; ++i) result.data[i] = data[i] - v.data[i];
    return result;
  }

  vector& operator-=(const vector& v) {
    zeltoAssert(m_size == v.m_size);
    for (int i = 0; i < m_size; ++i) data[i] = data[i] - v.data[i];
    return *this;
  }

  vector operator*(double s) const {
    vector result(*this);
    for (int i = 0; i < m_size; ++i) result.data[i] = data[i] * s;
    return result;
  }

  vector operator/(double s) const {
    vector result(*this);
    for (int i = 0; i < m_size; ++i) result.data[i] = data[i] / s;
    return result;
  }

  // Component i is this[i] when |v[i]| >= |this[i]|, otherwise v[i] with the
  // sign of this[i] (v[i] for this[i] >= 0, -v[i] for this[i] < 0).
  vector limitMagnitude(const vector& v) const {
    zeltoAssert(m_size == v.m_size);
    vector result(*this);
    for (int i = 0; i < m_size; ++i) {
      if (std::abs(v.data[i]) >= std::abs(data[i]))
        result.data[i] = data[i];
      else
        result.data[i] = data[i] >= 0 ? v.data[i] : -v.data[i];
    }
    return result;
  }

  // Component i is this[i] kept within -v[i] and v[i].
  vector clampTo(const vector& v) const {
    zeltoAssert(m_size == v.m_size);
    vector result(*this);
    for (int i = 0; i < m_size; ++i) {
      if (data[i] > v.data[i])
        result.data[i] = v.data[i];
      else if (data[i] < -v.data[i])
        result.data[i] = -v.data[i];
      else
        result.data[i] = data[i];
    }
    return result;
  }

  // The Euclidean length.
  double norm() const {
    double sum = 0;
    for (int i = 0; i < m_size; ++i) sum += data[i] * data[i];
    return std::sqrt(sum);
  }

 private:
  std::int32_t m_size = 0;
  T* data = nullptr;
};

#endif
