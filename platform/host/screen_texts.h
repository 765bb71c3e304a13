// The texts on the simulated machine's graphical screen: which runs of text were drawn at
// pixel positions (by the HII font, or by the driver's 2D graphics kit) and where they are
// now, followed through every copy of pixels from one surface to another and finally to
// the screen, so that the simulator's scripts can find graphical pages by their text.
//
// A surface is pixel memory: the address of its first pixel, its row length in bytes and
// how many rows it has. A record is kept per surface that holds runs, keyed by that
// memory, so that a blt buffer handed to the graphics output is found from its address
// and row length alone (also when it points into the middle of a surface). The screen is
// the frame buffer's memory. Each record keeps its runs in drawing order.
//
// The rules, simple and predictable:
//   * a run is text with the rectangle it shows in (clipped to its surface);
//   * drawing that hides pixels (a fill, a bitmap, a blt, the text console's cells) drops
//     each run whose rectangle it fully contains; a run only partly covered stays;
//   * a copy carries the runs of the copied part along (translated, or mapped by the copy's
//     transform, and clipped to the part and to where it lands);
//   * the same text drawn again at the same place replaces the older run, and the parts of
//     one run that separate copies bring to the same surface join into one run;
//   * memory that is freed, newly allocated, or found holding a surface of another layout
//     forgets what it held; a mode change of the screen clears the screen.
// The work of each step is proportional to the runs of the surfaces it touches; nothing
// looks at pixels.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/host/screen_text.h"

namespace gfx {
struct DrawObserver;
}

namespace host {

class ScreenTexts {
 public:
  // Pixel memory: `stride` bytes a row, `height` rows, `width` pixels of each row in use.
  struct Memory {
    const void *base = nullptr;
    uint32_t width = 0, height = 0;
    size_t stride = 0;
  };
  // A rectangle in a surface's pixels.
  struct Rect {
    int64_t x = 0, y = 0, width = 0, height = 0;
  };
  // Surface pixels to destination pixels: x' = xx x + xy y + tx, y' = yx x + yy y + ty.
  struct Transform {
    double xx = 1, xy = 0, tx = 0, yx = 0, yy = 1, ty = 0;
    static Transform Translate(int64_t dx, int64_t dy) {
      return {1, 0, double(dx), 0, 1, double(dy)};
    }
  };

  ScreenTexts();
  ~ScreenTexts();
  ScreenTexts(const ScreenTexts &) = delete;
  ScreenTexts &operator=(const ScreenTexts &) = delete;

  // The 2D kit reports to this tracker from now on (until RemoveKitObserver, another
  // tracker's install, or the tracker's end).
  void InstallKitObserver();
  void RemoveKitObserver();
  bool kit_observer_installed() const;

  // The screen is the memory of the frame buffer (width x height, rows of width pixels);
  // its runs are cleared (a new mode, a fresh frame buffer).
  void ResetScreen(const void *pixels, uint32_t width, uint32_t height);
  Memory screen() const { return screen_; }

  // Text drawn on a surface in `rect` (clipped to the surface).
  void AddText(const Memory &surface, const std::u16string &text, Rect rect);
  // Drawing that hides the pixels of `rect`: the runs it fully contains go.
  void Cover(const Memory &surface, Rect rect);
  // The `part` of source drawn onto dest through `transform`, landing within `area` of
  // dest; `hides` when it hides what lay under `area`.
  void Copy(const Memory &source, Rect part, const Memory &dest, const Transform &transform,
            Rect area, bool hides);
  // The memory holds nothing drawn any more (freed, or newly allocated).
  void Forget(const Memory &surface);

  // Runs on a surface (the screen's: the visible texts), in drawing order.
  std::vector<ScreenText> Texts(const Memory &surface) const;
  std::vector<ScreenText> Visible() const { return Texts(screen_); }
  // Surfaces with a record (the screen's included).
  size_t record_count() const { return records_.size(); }

  // Records kept at most; past it the one unused longest goes (buffers freed with FreePool
  // are never reported, so their records must not pile up).
  static constexpr size_t kMaxRecords = 4096;

 private:
  struct Box {
    int64_t left = 0, top = 0, right = 0, bottom = 0;
    bool empty() const { return left >= right || top >= bottom; }
    bool Contains(const Box &b) const {
      return !b.empty() && left <= b.left && top <= b.top && right >= b.right && bottom >= b.bottom;
    }
    bool operator==(const Box &b) const {
      return left == b.left && top == b.top && right == b.right && bottom == b.bottom;
    }
  };
  struct Run {
    std::shared_ptr<const std::u16string> text;
    uint64_t origin = 0;  // the drawing the run comes from
    Box full;             // the whole run, where it would lie on this surface
    Box shown;            // the part that shows: inside `full` and inside the surface
  };
  struct Record {
    uintptr_t base = 0;
    size_t stride = 0;
    uint32_t height = 0;
    bool screen = false;
    uint64_t used = 0;
    std::vector<Run> runs;
    Box bounds() const { return {0, 0, int64_t(stride / 4), int64_t(height)}; }
  };
  // A surface found in a record: the record and where the surface's pixel (0, 0) lies in it.
  struct Place {
    Record *record = nullptr;
    int64_t x = 0, y = 0;
    Box window;  // the surface's own pixels, in record coordinates
  };

  Place Find(const Memory &surface);
  Place FindOrCreate(const Memory &surface);
  Place PlaceIn(Record &record, const Memory &surface, uintptr_t at);
  // Erases the records of memory in [begin, end); false (erasing nothing) when the screen's
  // memory lies there.
  bool EraseOverlapping(uintptr_t begin, uintptr_t end);
  void EvictIfFull();
  static void Append(Record &record, Run run);
  static void DropCovered(Record &record, const Box &area);
  static Box Intersect(Box a, const Box &b);
  static Box Map(const Box &box, const Transform &t);

  std::map<uintptr_t, Record> records_;
  Memory screen_;
  uint64_t clock_ = 0;    // counts uses, for eviction
  uint64_t origins_ = 0;  // counts drawings of text
  std::unique_ptr<gfx::DrawObserver> observer_;
};

}  // namespace host
