// Basic types of the 2D graphics kit: scalars and fixed-point numbers, points, integer and
// float rectangles, colours, reference-counted objects and the kit's heap.
//
// The kit allocates from the firmware's C heap (malloc, realloc, free over the pool).
// Allocation never throws: every heap object of the kit is created through a non-throwing
// operator new, so a failed `new` yields null and the caller checks it.
#pragma once

#include <math.h>
#include <stddef.h>
#include <stdint.h>

#include <new>

// ---------------------------------------------------------------------------------------
// Heap

void *sk_malloc(size_t size);                // null on failure or for size 0
void *sk_calloc(size_t size);                // zero-filled; null on failure or for size 0
void *sk_realloc(void *block, size_t size);  // null on failure (block then stays valid)
void sk_free(void *block);                   // null is accepted

// Base of every kit class that lives on the heap: allocation through the kit's heap and a
// null result instead of an exception when the heap is exhausted.
class SkHeapObject {
 public:
  static void *operator new(size_t size) noexcept { return sk_malloc(size); }
  static void *operator new(size_t, void *where) noexcept { return where; }
  static void operator delete(void *block) noexcept { sk_free(block); }
  static void operator delete(void *, void *) noexcept {}
};

// Reference-counted object: born with one reference; the last unref deletes it.
class SkRefCnt : public SkHeapObject {
 public:
  SkRefCnt() : fRefCnt(1) {}
  virtual ~SkRefCnt() {}
  SkRefCnt(const SkRefCnt &) = delete;
  SkRefCnt &operator=(const SkRefCnt &) = delete;

  int32_t getRefCnt() const { return fRefCnt; }
  void ref() const { ++fRefCnt; }
  void unref() const {
    if (--fRefCnt == 0) delete this;
  }

 private:
  mutable int32_t fRefCnt;
};

template <typename T>
static inline T *SkSafeRef(T *object) {
  if (object != nullptr) object->ref();
  return object;
}

template <typename T>
static inline void SkSafeUnref(T *object) {
  if (object != nullptr) object->unref();
}

// Stores a counted reference in *slot: refs the new object, then unrefs the old one.
template <typename T>
static inline T *SkRefCnt_SafeAssign(T *&slot, T *object) {
  SkSafeRef(object);
  SkSafeUnref(slot);
  slot = object;
  return object;
}

// ---------------------------------------------------------------------------------------
// Numbers

typedef float SkScalar;
typedef int32_t SkFixed;  // 16.16 fixed point
typedef int32_t SkUnichar;
typedef uint16_t SkGlyphID;

#define SK_Scalar1 1.0f
#define SK_ScalarHalf 0.5f
#define SK_ScalarPI 3.14159265f
#define SK_Fixed1 (1 << 16)

static inline SkScalar SkIntToScalar(int value) {
  return (SkScalar)value;
}
static inline SkScalar SkFixedToScalar(SkFixed value) {
  return value * (1.0f / 65536.0f);
}
static inline SkFixed SkIntToFixed(int value) {
  return (SkFixed)((uint32_t)value << 16);
}
static inline SkFixed SkScalarToFixed(SkScalar value) {
  return (SkFixed)(value * 65536.0f);
}
static inline int SkScalarFloorToInt(SkScalar value) {
  return (int)floorf(value);
}
static inline int SkScalarCeilToInt(SkScalar value) {
  return (int)ceilf(value);
}
static inline int SkScalarRoundToInt(SkScalar value) {
  return (int)floorf(value + 0.5f);
}
static inline int SkScalarTruncToInt(SkScalar value) {
  return (int)value;
}
static inline SkScalar SkScalarAbs(SkScalar value) {
  return fabsf(value);
}
static inline SkScalar SkDegreesToRadians(SkScalar degrees) {
  return degrees * (SK_ScalarPI / 180.0f);
}

// ---------------------------------------------------------------------------------------
// Points and rectangles

struct SkIPoint {
  int32_t fX, fY;
  static SkIPoint Make(int32_t x, int32_t y) { return {x, y}; }
  void set(int32_t x, int32_t y) { fX = x, fY = y; }
};

struct SkPoint {
  SkScalar fX, fY;
  static SkPoint Make(SkScalar x, SkScalar y) { return {x, y}; }
  void set(SkScalar x, SkScalar y) { fX = x, fY = y; }
  void offset(SkScalar dx, SkScalar dy) { fX += dx, fY += dy; }
  SkScalar length() const { return sqrtf(fX * fX + fY * fY); }
  bool operator==(const SkPoint &other) const { return fX == other.fX && fY == other.fY; }
  bool operator!=(const SkPoint &other) const { return !(*this == other); }
};

// Integer rectangle: left and top inside, right and bottom outside.
struct SkIRect {
  int32_t fLeft, fTop, fRight, fBottom;

  static SkIRect MakeEmpty() { return {0, 0, 0, 0}; }
  static SkIRect MakeWH(int32_t w, int32_t h) { return {0, 0, w, h}; }
  static SkIRect MakeLTRB(int32_t l, int32_t t, int32_t r, int32_t b) { return {l, t, r, b}; }
  static SkIRect MakeXYWH(int32_t x, int32_t y, int32_t w, int32_t h) {
    return {x, y, x + w, y + h};
  }

  int32_t left() const { return fLeft; }
  int32_t top() const { return fTop; }
  int32_t right() const { return fRight; }
  int32_t bottom() const { return fBottom; }
  int32_t x() const { return fLeft; }
  int32_t y() const { return fTop; }
  int32_t width() const { return fRight - fLeft; }
  int32_t height() const { return fBottom - fTop; }
  bool isEmpty() const { return fLeft >= fRight || fTop >= fBottom; }
  bool operator==(const SkIRect &o) const {
    return fLeft == o.fLeft && fTop == o.fTop && fRight == o.fRight && fBottom == o.fBottom;
  }
  bool operator!=(const SkIRect &o) const { return !(*this == o); }

  void set(int32_t l, int32_t t, int32_t r, int32_t b) {
    fLeft = l, fTop = t, fRight = r, fBottom = b;
  }
  void setLTRB(int32_t l, int32_t t, int32_t r, int32_t b) { set(l, t, r, b); }
  void setXYWH(int32_t x, int32_t y, int32_t w, int32_t h) { set(x, y, x + w, y + h); }
  void setEmpty() { set(0, 0, 0, 0); }
  void offset(int32_t dx, int32_t dy) { fLeft += dx, fTop += dy, fRight += dx, fBottom += dy; }
  void inset(int32_t dx, int32_t dy) { fLeft += dx, fTop += dy, fRight -= dx, fBottom -= dy; }
  void outset(int32_t dx, int32_t dy) { inset(-dx, -dy); }
  bool contains(int32_t x, int32_t y) const {
    return x >= fLeft && x < fRight && y >= fTop && y < fBottom;
  }
  bool contains(const SkIRect &r) const {
    return !r.isEmpty() && !isEmpty() && fLeft <= r.fLeft && fTop <= r.fTop && fRight >= r.fRight &&
           fBottom >= r.fBottom;
  }
  static bool Intersects(const SkIRect &a, const SkIRect &b) {
    return a.fLeft < b.fRight && b.fLeft < a.fRight && a.fTop < b.fBottom && b.fTop < a.fBottom &&
           !a.isEmpty() && !b.isEmpty();
  }
  // Becomes the common part and returns true; unchanged and false when they do not meet.
  bool intersect(const SkIRect &r) {
    if (!Intersects(*this, r)) return false;
    if (fLeft < r.fLeft) fLeft = r.fLeft;
    if (fTop < r.fTop) fTop = r.fTop;
    if (fRight > r.fRight) fRight = r.fRight;
    if (fBottom > r.fBottom) fBottom = r.fBottom;
    return true;
  }
  bool intersect(int32_t l, int32_t t, int32_t r, int32_t b) {
    return intersect(MakeLTRB(l, t, r, b));
  }
  // Becomes the smallest rectangle holding both; an empty argument changes nothing.
  void join(const SkIRect &r) {
    if (r.isEmpty()) return;
    if (isEmpty()) {
      *this = r;
      return;
    }
    if (r.fLeft < fLeft) fLeft = r.fLeft;
    if (r.fTop < fTop) fTop = r.fTop;
    if (r.fRight > fRight) fRight = r.fRight;
    if (r.fBottom > fBottom) fBottom = r.fBottom;
  }
  void sort() {
    if (fLeft > fRight) {
      int32_t t = fLeft;
      fLeft = fRight;
      fRight = t;
    }
    if (fTop > fBottom) {
      int32_t t = fTop;
      fTop = fBottom;
      fBottom = t;
    }
  }
};

// Float rectangle: the area from (left, top) to (right, bottom).
struct SkRect {
  SkScalar fLeft, fTop, fRight, fBottom;

  static SkRect MakeEmpty() { return {0, 0, 0, 0}; }
  static SkRect MakeWH(SkScalar w, SkScalar h) { return {0, 0, w, h}; }
  static SkRect MakeLTRB(SkScalar l, SkScalar t, SkScalar r, SkScalar b) { return {l, t, r, b}; }
  static SkRect MakeXYWH(SkScalar x, SkScalar y, SkScalar w, SkScalar h) {
    return {x, y, x + w, y + h};
  }
  static SkRect Make(const SkIRect &r) {
    return {(SkScalar)r.fLeft, (SkScalar)r.fTop, (SkScalar)r.fRight, (SkScalar)r.fBottom};
  }

  SkScalar left() const { return fLeft; }
  SkScalar top() const { return fTop; }
  SkScalar right() const { return fRight; }
  SkScalar bottom() const { return fBottom; }
  SkScalar x() const { return fLeft; }
  SkScalar y() const { return fTop; }
  SkScalar width() const { return fRight - fLeft; }
  SkScalar height() const { return fBottom - fTop; }
  SkScalar centerX() const { return (fLeft + fRight) * 0.5f; }
  SkScalar centerY() const { return (fTop + fBottom) * 0.5f; }
  bool isEmpty() const { return !(fLeft < fRight && fTop < fBottom); }
  bool operator==(const SkRect &o) const {
    return fLeft == o.fLeft && fTop == o.fTop && fRight == o.fRight && fBottom == o.fBottom;
  }
  bool operator!=(const SkRect &o) const { return !(*this == o); }

  void set(SkScalar l, SkScalar t, SkScalar r, SkScalar b) {
    fLeft = l, fTop = t, fRight = r, fBottom = b;
  }
  void set(const SkIRect &r) { *this = Make(r); }
  void setLTRB(SkScalar l, SkScalar t, SkScalar r, SkScalar b) { set(l, t, r, b); }
  void setXYWH(SkScalar x, SkScalar y, SkScalar w, SkScalar h) { set(x, y, x + w, y + h); }
  void setEmpty() { set(0, 0, 0, 0); }
  // The bounds of the points (empty for a count of 0).
  void setBounds(const SkPoint pts[], int count);
  void offset(SkScalar dx, SkScalar dy) { fLeft += dx, fTop += dy, fRight += dx, fBottom += dy; }
  void inset(SkScalar dx, SkScalar dy) { fLeft += dx, fTop += dy, fRight -= dx, fBottom -= dy; }
  void outset(SkScalar dx, SkScalar dy) { inset(-dx, -dy); }
  bool contains(SkScalar x, SkScalar y) const {
    return x >= fLeft && x < fRight && y >= fTop && y < fBottom;
  }
  static bool Intersects(const SkRect &a, const SkRect &b) {
    return a.fLeft < b.fRight && b.fLeft < a.fRight && a.fTop < b.fBottom && b.fTop < a.fBottom &&
           !a.isEmpty() && !b.isEmpty();
  }
  bool intersects(const SkRect &r) const { return Intersects(*this, r); }
  // Becomes the common part and returns true; unchanged and false when they do not meet.
  bool intersect(const SkRect &r);
  bool intersect(SkScalar l, SkScalar t, SkScalar r, SkScalar b) {
    return intersect(MakeLTRB(l, t, r, b));
  }
  // Becomes the smallest rectangle holding both; an empty argument changes nothing.
  void join(const SkRect &r);
  void join(SkScalar l, SkScalar t, SkScalar r, SkScalar b) { join(MakeLTRB(l, t, r, b)); }
  void sort();
  // Each edge to the nearest integer.
  void round(SkIRect *dst) const;
  // Left and top down, right and bottom up: the smallest integer rectangle holding this one.
  void roundOut(SkIRect *dst) const;
};

// ---------------------------------------------------------------------------------------
// Colours
//
// SkColor is a straight (unpremultiplied) 0xAARRGGBB value: what callers pass to paints.
// SkPMColor is the premultiplied 0xAARRGGBB word that bitmaps store (see gfx/gfx.h).

typedef uint32_t SkColor;
typedef uint32_t SkPMColor;
typedef uint8_t SkAlpha;

static inline SkColor SkColorSetARGB(unsigned a, unsigned r, unsigned g, unsigned b) {
  return ((a & 0xFF) << 24) | ((r & 0xFF) << 16) | ((g & 0xFF) << 8) | (b & 0xFF);
}
static inline SkColor SkColorSetRGB(unsigned r, unsigned g, unsigned b) {
  return SkColorSetARGB(0xFF, r, g, b);
}
static inline unsigned SkColorGetA(SkColor c) {
  return c >> 24;
}
static inline unsigned SkColorGetR(SkColor c) {
  return (c >> 16) & 0xFF;
}
static inline unsigned SkColorGetG(SkColor c) {
  return (c >> 8) & 0xFF;
}
static inline unsigned SkColorGetB(SkColor c) {
  return c & 0xFF;
}
static inline SkColor SkColorSetA(SkColor c, unsigned a) {
  return (c & 0x00FFFFFF) | ((a & 0xFF) << 24);
}

#define SK_AlphaTRANSPARENT 0x00
#define SK_AlphaOPAQUE 0xFF
#define SK_ColorTRANSPARENT 0x00000000u
#define SK_ColorBLACK 0xFF000000u
#define SK_ColorWHITE 0xFFFFFFFFu
#define SK_ColorRED 0xFFFF0000u
#define SK_ColorGREEN 0xFF00FF00u
#define SK_ColorBLUE 0xFF0000FFu
#define SK_ColorGRAY 0xFF888888u

// a × b / 255, rounded.
static inline unsigned SkMulDiv255Round(unsigned a, unsigned b) {
  unsigned p = a * b + 128;
  return (p + (p >> 8)) >> 8;
}

static inline SkPMColor SkPackARGB32(unsigned a, unsigned r, unsigned g, unsigned b) {
  return (a << 24) | (r << 16) | (g << 8) | b;
}
static inline unsigned SkGetPackedA32(SkPMColor c) {
  return c >> 24;
}
static inline unsigned SkGetPackedR32(SkPMColor c) {
  return (c >> 16) & 0xFF;
}
static inline unsigned SkGetPackedG32(SkPMColor c) {
  return (c >> 8) & 0xFF;
}
static inline unsigned SkGetPackedB32(SkPMColor c) {
  return c & 0xFF;
}

static inline SkPMColor SkPreMultiplyARGB(unsigned a, unsigned r, unsigned g, unsigned b) {
  if (a != 255) {
    r = SkMulDiv255Round(r, a);
    g = SkMulDiv255Round(g, a);
    b = SkMulDiv255Round(b, a);
  }
  return SkPackARGB32(a, r, g, b);
}
static inline SkPMColor SkPreMultiplyColor(SkColor c) {
  return SkPreMultiplyARGB(SkColorGetA(c), SkColorGetR(c), SkColorGetG(c), SkColorGetB(c));
}
// The straight colour of a premultiplied word (exact for opaque and transparent words).
SkColor SkUnPreMultiplyColor(SkPMColor c);
