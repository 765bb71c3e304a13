// Growable arrays of plain values on the kit heap (the kit uses no standard containers).
// A failed growth is remembered: append reports false and the array keeps what it had.
#pragma once

#include <string.h>

#include "gfx/types.h"

template <typename T>
class SkTDArray {
 public:
  SkTDArray() : fArray(nullptr), fCount(0), fCapacity(0), fFailed(false) {}
  ~SkTDArray() { sk_free(fArray); }
  SkTDArray(const SkTDArray &) = delete;
  SkTDArray &operator=(const SkTDArray &) = delete;

  int count() const { return fCount; }
  bool isEmpty() const { return fCount == 0; }
  bool failed() const { return fFailed; }
  T *begin() const { return fArray; }
  T *end() const { return fArray + fCount; }
  T &operator[](int index) const { return fArray[index]; }
  T &last() const { return fArray[fCount - 1]; }
  void rewind() { fCount = 0; }
  void setCount(int count) {
    if (count >= 0 && count <= fCount) fCount = count;
  }
  void pop() {
    if (fCount > 0) fCount--;
  }

  bool reserve(int extra) {
    if (fFailed) return false;
    if (extra < 0 || extra > 0x3FFFFFFF - fCount) {
      fFailed = true;
      return false;
    }
    if (fCount + extra <= fCapacity) return true;
    int capacity = fCapacity + fCapacity / 2 + 16;
    if (capacity < fCount + extra) capacity = fCount + extra;
    T *grown = (T *)sk_realloc(fArray, sizeof(T) * (size_t)capacity);
    if (grown == nullptr) {
      fFailed = true;
      return false;
    }
    fArray = grown;
    fCapacity = capacity;
    return true;
  }
  bool append(const T &value) {
    if (!reserve(1)) return false;
    fArray[fCount++] = value;
    return true;
  }
  // Room for n more values (uninitialised), or null.
  T *appendN(int n) {
    if (!reserve(n)) return nullptr;
    T *start = fArray + fCount;
    fCount += n;
    return start;
  }

 private:
  T *fArray;
  int fCount;
  int fCapacity;
  bool fFailed;
};

// In-place sort by a "less" predicate (introsort-free quicksort with an insertion-sort
// tail; the kit's arrays are small to moderate).
template <typename T, typename Less>
static void SkTQSort(T *array, int count, Less less) {
  while (count > 16) {
    T pivot = array[count / 2];
    int i = 0, j = count - 1;
    for (;;) {
      while (less(array[i], pivot)) i++;
      while (less(pivot, array[j])) j--;
      if (i >= j) break;
      T t = array[i];
      array[i] = array[j];
      array[j] = t;
      i++;
      j--;
    }
    // Recurse into the smaller part, loop over the larger one.
    int leftCount = j + 1;
    if (leftCount < count - leftCount) {
      SkTQSort(array, leftCount, less);
      array += leftCount;
      count -= leftCount;
    } else {
      SkTQSort(array + leftCount, count - leftCount, less);
      count = leftCount;
    }
  }
  for (int i = 1; i < count; i++) {
    T value = array[i];
    int j = i - 1;
    while (j >= 0 && less(value, array[j])) {
      array[j + 1] = array[j];
      j--;
    }
    array[j + 1] = value;
  }
}
