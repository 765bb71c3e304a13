// The texts on the graphical screen, followed from the surfaces they are drawn on to the
// screen; and the 2D kit's draw observer that reports the kit's drawing to them.
#include "platform/host/screen_texts.h"

#include <algorithm>
#include <cmath>

#include "gfx/draw_observer.h"

namespace host {

namespace {

// Coordinates far outside any surface are held here, so that sums of them cannot overflow.
constexpr double kFar = double(int64_t(1) << 40);

// The conversion drops the fraction, and converting a double outside the integer's range is
// undefined in C++, so the limits are tested first. The first test is negated because every
// comparison with NaN is false.
int64_t Clamp(double v) {
  if (!(v > -kFar)) return -int64_t(kFar);  // also NaN
  if (v > kFar) return int64_t(kFar);
  return int64_t(v);
}

// A negative size becomes 0, which End then treats as memory without pixels, instead of wrapping
// to a huge unsigned number.
ScreenTexts::Memory FromKit(const gfx::DrawSurface &s) {
  ScreenTexts::Memory m;
  m.base = s.pixels;
  m.width = s.width > 0 ? uint32_t(s.width) : 0;
  m.height = s.height > 0 ? uint32_t(s.height) : 0;
  m.stride = s.rowBytes;
  return m;
}

// The edges are widened before the subtraction, since the difference of two 32-bit edges may not
// fit 32 bits. An inverted rectangle gives a negative size, which AddText, Cover and Copy ignore.
ScreenTexts::Rect FromKit(const SkIRect &r) {
  return {r.fLeft, r.fTop, int64_t(r.fRight) - r.fLeft, int64_t(r.fBottom) - r.fTop};
}

// The terms that make x come first, then those that make y, as Map applies them. Perspective terms
// are not carried over.
ScreenTexts::Transform FromKit(const SkMatrix &m) {
  return {m.getScaleX(), m.getSkewX(),  m.getTranslateX(),
          m.getSkewY(),  m.getScaleY(), m.getTranslateY()};
}

// The characters come with a count and need no terminator; they are copied into a string before
// being passed on. The context is the ScreenTexts that the constructor stored in the observer.
void KitText(void *context, const gfx::DrawSurface &surface, const uint16_t *chars, size_t count,
             const SkIRect &bounds) {
  std::u16string text(reinterpret_cast<const char16_t *>(chars), count);
  static_cast<ScreenTexts *>(context)->AddText(FromKit(surface), text, FromKit(bounds));
}

void KitCover(void *context, const gfx::DrawSurface &surface, const SkIRect &bounds) {
  static_cast<ScreenTexts *>(context)->Cover(FromKit(surface), FromKit(bounds));
}

void KitCopy(void *context, const gfx::DrawSurface &source, const SkIRect &part,
             const gfx::DrawSurface &surface, const SkMatrix &to_device, const SkIRect &area,
             bool hides) {
  static_cast<ScreenTexts *>(context)->Copy(FromKit(source), FromKit(part), FromKit(surface),
                                            FromKit(to_device), FromKit(area), hides);
}

void KitForget(void *context, const gfx::DrawSurface &surface) {
  static_cast<ScreenTexts *>(context)->Forget(FromKit(surface));
}

// One past the last byte of the memory's pixels; 0 for memory that names no pixels.
uintptr_t End(const ScreenTexts::Memory &m) {
  // Pixels are 4 bytes, so a stride must be a whole number of pixels and hold at least one row of
  // the width.
  if (!m.base || m.width == 0 || m.height == 0 || m.stride == 0 || m.stride % 4 != 0 ||
      m.stride / 4 < m.width)
    return 0;
  // The last row counts only up to its width, because a window into a larger surface does not own
  // the rest of that row. With width 100, height 10 and stride 512 this is 512 * 9 + 400 = 5008
  // bytes, not 5120.
  return uintptr_t(m.base) + m.stride * (m.height - 1) + size_t(m.width) * 4;
}

}  // namespace

// Only fills in the callbacks; the kit reports nothing here until InstallKitObserver. The context
// is this object's address, so the object must stay where it is while installed.
ScreenTexts::ScreenTexts() : observer_(std::make_unique<gfx::DrawObserver>()) {
  observer_->context = this;
  observer_->text = &KitText;
  observer_->cover = &KitCover;
  observer_->copy = &KitCopy;
  observer_->forget = &KitForget;
}

// The kit holds a plain pointer to the observer, which must be withdrawn before the observer is
// freed.
ScreenTexts::~ScreenTexts() {
  RemoveKitObserver();
}

void ScreenTexts::InstallKitObserver() {
  gfx::SetDrawObserver(observer_.get());
}

// An observer that someone else has installed since is left in place.
void ScreenTexts::RemoveKitObserver() {
  if (gfx::GetDrawObserver() == observer_.get()) gfx::SetDrawObserver(nullptr);
}

bool ScreenTexts::kit_observer_installed() const {
  return gfx::GetDrawObserver() == observer_.get();
}

// --- Records ---------------------------------------------------------------------------------

void ScreenTexts::ResetScreen(const void *pixels, uint32_t width, uint32_t height) {
  // The old screen record has to go first, because EraseOverlapping refuses to remove a screen
  // record and the new screen may use the same memory.
  for (auto it = records_.begin(); it != records_.end(); ++it) {
    if (it->second.screen) {
      records_.erase(it);
      break;
    }
  }
  screen_ = Memory{pixels, width, height, size_t(width) * 4};
  uintptr_t end = End(screen_);
  if (!end) {
    screen_ = Memory{};
    return;
  }
  // Whatever was recorded in this memory before belonged to other surfaces.
  EraseOverlapping(uintptr_t(pixels), end);
  // The new record starts without runs, so texts shown before the reset are gone even when the
  // pixels' address is unchanged.
  Record r;
  r.base = uintptr_t(pixels);
  r.stride = screen_.stride;
  r.height = height;
  r.screen = true;
  records_[r.base] = std::move(r);
}

// Turns an address inside the record into a pixel position: with a stride of 4096, offset 8232 is
// row 2, and the remaining 40 bytes are x = 10. The window is the part of the surface that the
// record covers. It also stamps the record as just used, which EvictIfFull relies on.
ScreenTexts::Place ScreenTexts::PlaceIn(Record &record, const Memory &surface, uintptr_t at) {
  Place p;
  p.record = &record;
  uintptr_t offset = at - record.base;
  p.y = int64_t(offset / record.stride);
  p.x = int64_t(offset % record.stride / 4);
  p.window = Intersect({p.x, p.y, p.x + surface.width, p.y + surface.height}, record.bounds());
  record.used = ++clock_;
  return p;
}

// Looks for the record with the highest base not above the surface's address, so a window into a
// larger surface finds the record of the whole. The stride must match and the start must fall on a
// pixel within the recorded rows; otherwise the place has no record.
ScreenTexts::Place ScreenTexts::Find(const Memory &surface) {
  if (!End(surface)) return {};
  uintptr_t at = uintptr_t(surface.base);
  auto it = records_.upper_bound(at);
  if (it == records_.begin()) return {};
  Record &r = std::prev(it)->second;
  if (r.stride != surface.stride || at >= r.base + r.stride * r.height || (at - r.base) % 4 != 0)
    return {};
  return PlaceIn(r, surface, at);
}

ScreenTexts::Place ScreenTexts::FindOrCreate(const Memory &surface) {
  uintptr_t end = End(surface);
  if (!end) return {};
  uintptr_t at = uintptr_t(surface.base);
  Place p = Find(surface);
  if (p.record) {
    // The surface reaches below the rows recorded so far: the record grows, unless other
    // surfaces' memory that cannot give way (the screen) lies there.
    Record &r = *p.record;
    // A record of 100 rows and a surface of 50 rows starting at row 80 need 130 rows.
    uint64_t rows = uint64_t(p.y) + surface.height;
    if (rows > r.height && !r.screen && rows <= UINT32_MAX) {
      // Only the added band is cleared. This record ends exactly where the band begins, so it does
      // not count as overlapping and survives.
      uintptr_t old_end = r.base + r.stride * r.height, new_end = r.base + r.stride * rows;
      if (EraseOverlapping(old_end, new_end)) r.height = uint32_t(rows);
    }
    // Placed again because the window from Find was cut to the height before growth.
    return PlaceIn(r, surface, at);
  }
  // No record holds this memory with this layout: it is a new surface, and what was
  // recorded in the same memory is gone.
  if (!EraseOverlapping(at, end)) return {};
  EvictIfFull();
  Record r;
  r.base = at;
  r.stride = surface.stride;
  r.height = surface.height;
  Record &made = records_[at] = std::move(r);
  return PlaceIn(made, surface, at);
}

// Removes the records that share bytes with the half-open range, or none at all and returns false
// if one of them is the screen. With records at 100..200, 200..300 and 300..400, the range
// 150..300 removes the first two and keeps the third.
bool ScreenTexts::EraseOverlapping(uintptr_t begin, uintptr_t end) {
  if (begin >= end) return true;
  auto first = records_.upper_bound(begin);
  // The record that starts at or before the range counts only if it reaches past the range's
  // beginning.
  if (first != records_.begin()) {
    auto before = std::prev(first);
    if (before->second.base + before->second.stride * before->second.height > begin) first = before;
  }
  auto last = records_.lower_bound(end);
  // The whole range is checked before anything is erased, so a refusal leaves the records
  // unchanged.
  for (auto it = first; it != last; ++it) {
    if (it->second.screen) return false;
  }
  records_.erase(first, last);
  return true;
}

// Drops the record whose last use is oldest, never the screen's. It runs before the new record is
// inserted, so that one cannot be picked.
void ScreenTexts::EvictIfFull() {
  if (records_.size() < kMaxRecords) return;
  auto oldest = records_.end();
  for (auto it = records_.begin(); it != records_.end(); ++it) {
    if (it->second.screen) continue;
    if (oldest == records_.end() || it->second.used < oldest->second.used) oldest = it;
  }
  if (oldest != records_.end()) records_.erase(oldest);
}

// --- Runs ----------------------------------------------------------------------------------------

ScreenTexts::Box ScreenTexts::Intersect(Box a, const Box &b) {
  a.left = std::max(a.left, b.left);
  a.top = std::max(a.top, b.top);
  a.right = std::min(a.right, b.right);
  a.bottom = std::min(a.bottom, b.bottom);
  if (a.empty()) return {};
  return a;
}

ScreenTexts::Box ScreenTexts::Map(const Box &box, const Transform &t) {
  const double xs[2] = {double(box.left), double(box.right)},
               ys[2] = {double(box.top), double(box.bottom)};
  // All four corners are mapped and their extremes taken, since a rotation or a flip may swap
  // which corner is leftmost or topmost. A quarter turn with x = -y and y = x takes 0..10 by 0..4
  // to -4..0 by 0..10.
  double left = HUGE_VAL, top = HUGE_VAL, right = -HUGE_VAL, bottom = -HUGE_VAL;
  for (double x : xs) {
    for (double y : ys) {
      double mx = t.xx * x + t.xy * y + t.tx, my = t.yx * x + t.yy * y + t.ty;
      left = std::min(left, mx);
      right = std::max(right, mx);
      top = std::min(top, my);
      bottom = std::max(bottom, my);
    }
  }
  // Rounded outwards, as the kit rounds the pixels a transformed drawing touches; a
  // value within a millionth of a pixel of a whole one counts as that one.
  constexpr double kSlack = 1e-6;
  // A left edge of 2.9999999 becomes 3 and not 2, and a right edge of 7.0000001 becomes 7 and not
  // 8, while 2.5 and 7.2 still widen to 2 and 8.
  return {Clamp(std::floor(left + kSlack)), Clamp(std::floor(top + kSlack)),
          Clamp(std::ceil(right - kSlack)), Clamp(std::ceil(bottom - kSlack))};
}

// Adds a run as the newest, first removing earlier entries that it replaces or completes, so that
// text redrawn in the same place or copied in strips is listed once.
void ScreenTexts::Append(Record &record, Run run) {
  std::vector<Run> &runs = record.runs;
  for (auto it = runs.begin(); it != runs.end();) {
    // The origin number is given by AddText and kept by Copy. The full box must match too, because
    // one run copied to two places is two visible texts.
    bool same_run = it->origin == run.origin && it->full == run.full;
    bool same_text = it->shown == run.shown && *it->text == *run.text;
    if (!same_run && !same_text) {
      ++it;
      continue;
    }
    if (same_run) {
      // Two parts of one run, brought by separate copies: one run over both.
      run.shown.left = std::min(run.shown.left, it->shown.left);
      // The result is the box around both parts: strips showing 0..40 and 40..100 of one run
      // become 0..100.
      run.shown.top = std::min(run.shown.top, it->shown.top);
      run.shown.right = std::max(run.shown.right, it->shown.right);
      run.shown.bottom = std::max(run.shown.bottom, it->shown.bottom);
    }
    it = runs.erase(it);
  }
  runs.push_back(std::move(run));
}

// A run goes only when its whole visible box lies inside the area; one that is partly covered
// keeps its box unchanged.
void ScreenTexts::DropCovered(Record &record, const Box &area) {
  if (area.empty()) return;
  std::erase_if(record.runs, [&](const Run &r) { return area.Contains(r.shown); });
}

void ScreenTexts::AddText(const Memory &surface, const std::u16string &text, Rect rect) {
  if (text.empty() || rect.width <= 0 || rect.height <= 0) return;
  Place p = FindOrCreate(surface);
  if (!p.record) return;
  Run run;
  // The string is shared by the runs that copies make from this one, so carrying a run to another
  // surface does not duplicate its characters.
  run.text = std::make_shared<const std::u16string>(text);
  run.origin = ++origins_;
  // The full box is left unclipped, as it identifies the run when Append joins parts. With the
  // surface at x = 10 in its record, a text at x = -5 of width 20 is 5..25 in full and shown from
  // 10 at the earliest.
  run.full = {p.x + rect.x, p.y + rect.y, p.x + rect.x + rect.width, p.y + rect.y + rect.height};
  run.shown = Intersect(run.full, p.window);
  if (run.shown.empty()) return;
  Append(*p.record, std::move(run));
}

void ScreenTexts::Cover(const Memory &surface, Rect rect) {
  if (rect.width <= 0 || rect.height <= 0) return;
  // Uses Find and not FindOrCreate: a surface without a record has no texts to hide, so none is
  // made.
  Place p = Find(surface);
  if (!p.record || p.record->runs.empty()) return;
  Box area = {p.x + rect.x, p.y + rect.y, p.x + rect.x + rect.width, p.y + rect.y + rect.height};
  DropCovered(*p.record, Intersect(area, p.window));
}

// Carries the visible runs of a source part to the destination in three steps: collect and map
// them, drop what the copy hides, then append them clipped to the area. Collecting comes first
// because source and destination may share a record, as in scrolling, and because FindOrCreate may
// erase or evict the source's record.
void ScreenTexts::Copy(const Memory &source, Rect part, const Memory &dest,
                       const Transform &transform, Rect area, bool hides) {
  if (part.width <= 0 || part.height <= 0 || area.width <= 0 || area.height <= 0) return;
  // The runs of the part, in the destination surface's pixels (before its place in its
  // record is known).
  std::vector<Run> carried;
  Place from = Find(source);
  if (from.record) {
    Box part_box = Intersect({from.x + part.x, from.y + part.y, from.x + part.x + part.width,
                              from.y + part.y + part.height},
                             from.window);
    // Boxes in a record count from the record's base, while the transform expects the source
    // surface's own pixels, so the source's place is subtracted first.
    auto to_dest = [&](Box b) {
      b = {b.left - from.x, b.top - from.y, b.right - from.x, b.bottom - from.y};
      return Map(b, transform);
    };
    for (const Run &r : from.record->runs) {
      Box visible = Intersect(r.shown, part_box);
      if (visible.empty()) continue;
      // The full box is mapped along with the visible one, so that strips copied separately with
      // the same transform still match in Append.
      carried.push_back({r.text, r.origin, to_dest(r.full), to_dest(visible)});
    }
  }
  // Only a copy that brings runs makes a record; otherwise only what it hides matters.
  Place to = carried.empty() ? Find(dest) : FindOrCreate(dest);
  if (!to.record) return;
  Box landing = Intersect(
      {to.x + area.x, to.y + area.y, to.x + area.x + area.width, to.y + area.y + area.height},
      to.window);
  // Must come before the appends, or the copied runs would be dropped as covered by their own
  // copy.
  if (hides) DropCovered(*to.record, landing);
  for (Run &r : carried) {
    // Moves the boxes from the surface's pixels to the record's: a run mapped to 110..150 on a
    // surface at x = 200 becomes 310..350.
    r.full = {r.full.left + to.x, r.full.top + to.y, r.full.right + to.x, r.full.bottom + to.y};
    r.shown = Intersect(
        {r.shown.left + to.x, r.shown.top + to.y, r.shown.right + to.x, r.shown.bottom + to.y},
        landing);
    if (!r.shown.empty()) Append(*to.record, std::move(r));
  }
}

void ScreenTexts::Forget(const Memory &surface) {
  uintptr_t end = End(surface);
  // When the range touches the screen's record, EraseOverlapping refuses and nothing is forgotten.
  if (end) EraseOverlapping(uintptr_t(surface.base), end);
}

// Repeats the lookup of Find without stamping the record, so reading texts changes nothing and has
// no effect on which record is evicted next. Runs come out in the order they were appended, the
// newest last.
std::vector<ScreenText> ScreenTexts::Texts(const Memory &surface) const {
  std::vector<ScreenText> out;
  if (!End(surface)) return out;
  uintptr_t at = uintptr_t(surface.base);
  auto it = records_.upper_bound(at);
  if (it == records_.begin()) return out;
  const Record &r = std::prev(it)->second;
  if (r.stride != surface.stride || at >= r.base + r.stride * r.height || (at - r.base) % 4 != 0)
    return out;
  int64_t y = int64_t((at - r.base) / r.stride), x = int64_t((at - r.base) % r.stride / 4);
  Box window = Intersect({x, y, x + surface.width, y + surface.height}, r.bounds());
  for (const Run &run : r.runs) {
    Box b = Intersect(run.shown, window);
    if (b.empty()) continue;
    ScreenText t;
    // The text is given whole even when only part of its box is visible; the rectangle is what
    // gets clipped.
    t.text = *run.text;
    // Positions are relative to the surface asked for, not to the record that holds it.
    t.x = int32_t(b.left - x);
    t.y = int32_t(b.top - y);
    t.width = int32_t(b.right - b.left);
    t.height = int32_t(b.bottom - b.top);
    out.push_back(std::move(t));
  }
  return out;
}

}  // namespace host
