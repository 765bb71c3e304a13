// The composite button (a list entry with a delete icon): where a click deletes, which keys
// and pointer buttons activate or delete, the delete icon under the pointer, the look of
// each state, and the layout of label, icon and delete icon.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "engine/key_action.h"
#include "tests/toolkit_support/toolkit_fixture.h"
#include "toolkit/font_table.h"
#include "toolkit/widgets/composite_button.h"
#include "uefi/protocol/simple_text_in.h"

namespace toolkit_test {
namespace {

// Every packaged image is its own bitmap, so a widget's Image tells which id it shows.
std::map<int, SkBitmap> gImages;

SkBitmap *LoadPackaged(const EFI_GUID *Source, UINT16 Id) {
  SkBitmap &b = gImages[Id];
  if (b.width() == 0) {
    b.setConfig(SkBitmap::kARGB_8888_Config, 2, 2);
    b.allocPixels();
  }
  return &b;
}

int Shown(CWidget *w) {
  if (w->Image == nullptr) return -1;
  for (auto &[key, bitmap] : gImages) {
    if (&bitmap == w->Image) return key;
  }
  return -2;
}

// What the owner heard: "event:argument" (the INT32 the data points at) or "event:null".
std::vector<std::string> gReports;
VOID Record(VOID *Binding, INT32 *Event, VOID *Data) {
  gReports.push_back(std::to_string(*Event) + ":" +
                     (Data == nullptr ? std::string("null") : std::to_string(*(INT32 *)Data)));
}

UINT32 gNode[2] = {1, 2};  // a binding

using Heard = std::vector<std::string>;
const Heard kNothing = {};
const Heard kDelete = {"9:0"};
const Heard kActivate = {"9:3"};

constexpr UINT16 kDeleteIcon = 525;
constexpr UINT16 kDeleteZoneIcon = 526;

CHAR16 *DuplicateText(const char16_t *text) {
  size_t n = std::char_traits<char16_t>::length(text) + 1;
  return (CHAR16 *)AllocateCopyPool(n * sizeof(CHAR16), text);
}

class CompositeButtonTest : public ToolkitTest {
 protected:
  void SetUp() override {
    ToolkitTest::SetUp();
    saved_loader_ = gWidgetImageLoader;
    gWidgetImageLoader.LoadPackaged = LoadPackaged;
    gReports.clear();
    gLastFocusedWidget = nullptr;
    GetInputRouter();
    // A real font, so that labels have widths.
    std::ifstream in("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(bytes.empty());
    VOID *data = AllocatePoolBuffer(bytes.size());
    memcpy(data, bytes.data(), bytes.size());
    const EFI_GUID key = GUI_FONT_REGULAR_GUID;
    ASSERT_EQ(AddGuiFont(&key, data, bytes.size()), EFI_SUCCESS);
    screen = CreateWidget(nullptr);
    screen->SetWidth(1024);
    screen->SetHeight(768);
    // The entries' parent records the pointer events passed up to it.
    box = Child(screen, 0, 0, 1024, 768);
    Attach(box, "box");
  }
  void TearDown() override {
    screen->DeletingDestructor(1);
    FreeGuiFonts();
    for (PROPERTY_RECORD *&list : lists_) FreeWidgetProperties(&list);
    ToolkitTest::TearDown();
    gWidgetImageLoader = saved_loader_;
    gImages.clear();
  }

  void Put32(PROPERTY_RECORD **list, UINT32 id, UINT32 value) {
    ASSERT_EQ(AppendWidgetProperty(list, id, 4, &value), EFI_SUCCESS);
  }
  void Put16(PROPERTY_RECORD **list, UINT32 id, UINT16 value) {
    ASSERT_EQ(AppendWidgetProperty(list, id, 2, &value), EFI_SUCCESS);
  }
  void PutFlag(PROPERTY_RECORD **list, UINT32 id, UINT8 value) {
    ASSERT_EQ(AppendWidgetProperty(list, id, 1, &value), EFI_SUCCESS);
  }
  // The entry of a favourites list: 300 x 40 with both delete icons; more records follow.
  PROPERTY_RECORD *EntryList(UINT16 delete_icon = kDeleteIcon, UINT16 zone_icon = kDeleteZoneIcon) {
    PROPERTY_RECORD *list = nullptr;
    Put32(&list, PROP_WIDTH, 300);
    Put32(&list, PROP_HEIGHT, 40);
    Put32(&list, PROP_BUTTON_WIDTH, 300);
    if (delete_icon != 0) Put16(&list, PROP_COMPOSITE_DELETE_ICON, delete_icon);
    if (zone_icon != 0) Put16(&list, PROP_COMPOSITE_DELETE_ZONE_ICON, zone_icon);
    return list;
  }
  // An entry made as the factory makes it (the creator's reference dropped), configured by
  // the list (kept until the end of the test), bound, with the recording callback.
  CCompositeButton *Make(PROPERTY_RECORD *list, VOID *binding = gNode) {
    Keep(list);
    CCompositeButton *b = new CCompositeButton(box);
    EXPECT_NE(b->Widget, nullptr);
    b->SetWidget(nullptr);
    b->SetBinding(binding);
    if (list != nullptr) b->ApplyProperties(list);
    b->SetActivateCallback(Record);
    return b;
  }
  // The list is freed at the end of the test (the widget only points at it).
  PROPERTY_RECORD *Keep(PROPERTY_RECORD *list) {
    lists_.push_back(list);
    return list;
  }
  // The pointer events that reached the parent.
  Log PassedUp() {
    Log out;
    for (const std::string &line : log) {
      if (line.rfind("box:Move", 0) == 0 || line.rfind("box:Leave", 0) == 0) out.push_back(line);
    }
    log.clear();
    return out;
  }
  // Feeds a key as the loop does: the loop's last key record, then its action.
  BOOLEAN Key(CCompositeButton *b, UINT16 scan, CHAR16 ch) {
    KEY_RECORD &key = GetEventLoop()->KeyRecord;
    memset(&key, 0, sizeof(key));
    key.ScanCode = scan;
    key.UnicodeChar = ch;
    return b->HandleKey(DefaultMapKeyToAction(&key));
  }

  CWidget *screen = nullptr;
  CWidget *box = nullptr;

 private:
  WIDGET_IMAGE_LOADER saved_loader_{};
  std::vector<PROPERTY_RECORD *> lists_;
};

TEST_F(CompositeButtonTest, AClickDeletesOnlyOnTheRightEdgeAndTheThirdButtonActivatesElsewhere) {
  CCompositeButton *b = Make(EntryList());
  ASSERT_EQ(b->ContentWidget->Width, 300);
  ASSERT_EQ(b->ContentWidget->Height, 40);
  struct Case {
    INT32 x, y, state;
    Heard click, middle;
  };
  const Case cases[] = {
      {290, 20, 0, kDelete, kNothing},    // 10 pixels from the right edge
      {100, 20, 0, kNothing, kActivate},  // the middle of the entry
      {278, 20, 0, kDelete, kNothing},    // the zone's first column
      {277, 20, 0, kNothing, kActivate},
      {300, 20, 0, kDelete, kNothing},    // the last column
      {301, 20, 0, kNothing, kActivate},
      {290, 0, 0, kNothing, kActivate},   // the top row is outside
      {290, 1, 0, kDelete, kNothing},
      {290, 40, 0, kDelete, kNothing},    // the bottom row is inside
      {290, 41, 0, kNothing, kActivate},
      {290, 20, WIDGET_STATE_DISABLED, kNothing, kNothing},
      {100, 20, WIDGET_STATE_DISABLED, kNothing, kNothing},
      {290, 20, WIDGET_STATE_HIDDEN, kNothing, kNothing},
      {100, 20, WIDGET_STATE_HIDDEN, kNothing, kNothing},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE("at " + std::to_string(c.x) + "," + std::to_string(c.y) + " state " + std::to_string(c.state));
    b->State = c.state;
    gReports.clear();
    b->OnClick(c.x, c.y, 0, b->Widget);
    EXPECT_EQ(gReports, c.click);
    gReports.clear();
    b->OnMiddleButton(c.x, c.y, 0, b->Widget);
    EXPECT_EQ(gReports, c.middle);
  }
}

TEST_F(CompositeButtonTest, F4ActivatesDeleteDeletesEnterIsSwallowedAndArrowsNavigate) {
  CCompositeButton *b = Make(EntryList());
  struct Case {
    const char *name;
    UINT16 scan;
    CHAR16 ch;
    BOOLEAN consumed;
    Heard heard;
    Log commands;  // what the parent heard
  };
  const std::vector<Case> cases = {
      {"F4", SCAN_F4, 0, TRUE, kActivate, {}},
      {"Delete", SCAN_DELETE, 0, TRUE, kDelete, {}},
      {"Enter", 0, CHAR_CARRIAGE_RETURN, TRUE, kNothing, {}},
      {"Down", SCAN_DOWN, 0, TRUE, kNothing, {"box:Command" + std::to_string(WIDGET_CMD_DOWN)}},
      {"Escape", SCAN_ESC, 0, FALSE, kNothing, {}},
      {"F3", SCAN_F3, 0, FALSE, kNothing, {}},
      {"letter", 0, u'd', FALSE, kNothing, {}},
  };
  for (const Case &c : cases) {
    gReports.clear();
    log.clear();
    EXPECT_EQ(Key(b, c.scan, c.ch), c.consumed) << c.name;
    EXPECT_EQ(gReports, c.heard) << c.name;
    EXPECT_EQ(log, c.commands) << c.name;
  }
  // Activate (from the factory's activation) is the F4 action.
  gReports.clear();
  b->Activate();
  EXPECT_EQ(gReports, kActivate);
}

TEST_F(CompositeButtonTest, TheOwnerHearsOnlyWithACallbackAValidBindingAndAFocusableEntry) {
  struct Case {
    const char *name;
    VOID *binding;
    UINT8 focusable;
    BOOLEAN callback;
    BOOLEAN heard;
  };
  const Case cases[] = {
      {"bound", gNode, 1, TRUE, TRUE},
      {"no binding", nullptr, 1, TRUE, FALSE},
      {"binding all ones", (VOID *)~(UINTN)0, 1, TRUE, FALSE},
      {"not focusable", gNode, 0, TRUE, FALSE},
      {"no callback", gNode, 1, FALSE, FALSE},
  };
  for (const Case &c : cases) {
    CCompositeButton *b = Make(EntryList(), c.binding);
    b->Widget->SetFocusable(c.focusable);
    if (!c.callback) b->SetActivateCallback(nullptr);
    gReports.clear();
    // Keys are taken whether or not anybody hears them.
    EXPECT_TRUE(Key(b, SCAN_F4, 0)) << c.name;
    EXPECT_TRUE(Key(b, SCAN_DELETE, 0)) << c.name;
    b->OnClick(290, 20, 0, b->Widget);
    b->OnMiddleButton(100, 20, 0, b->Widget);
    b->Activate();
    const Heard all = {"9:3", "9:0", "9:0", "9:3", "9:3"};
    EXPECT_EQ(gReports, c.heard ? all : kNothing) << c.name;
  }
}

TEST_F(CompositeButtonTest, FocusAndHoverAreNotReportedToTheOwner) {
  CCompositeButton *b = Make(EntryList());
  b->OnFocusIn();
  EXPECT_EQ(gLastFocusedWidget, b->Widget);
  b->OnPointerMove(100, 20, 0, b->Widget);
  b->OnPointerMove(290, 20, 0, b->Widget);
  b->OnPointerLeave(100, 20, 0, b->Widget);
  b->OnFocusOut();
  EXPECT_EQ(gReports, kNothing);
}

TEST_F(CompositeButtonTest, TheDeleteIconShowsOnHoverAndChangesWhileThePointerIsOnIt) {
  CCompositeButton *b = Make(EntryList());
  ASSERT_EQ(b->DeleteZoneEnabled, 1);
  EXPECT_EQ(b->DeleteIcon->DrawImage, 0);
  struct Step {
    const char *what;
    INT32 x, y;  // a move there; x < 0: the step below
    int shown;   // the delete icon's image, 0 when it is not drawn
    bool passed_up;
    UINT8 on_zone;
  };
  enum { kLeave = -1, kFocusIn = -2, kFocusOut = -3 };
  const Step steps[] = {
      {"enter the entry", 100, 20, kDeleteIcon, true, 0},
      {"move within it", 120, 22, kDeleteIcon, false, 0},
      {"onto the icon", 290, 20, kDeleteZoneIcon, true, 1},
      {"its last column and row", 295, 30, kDeleteZoneIcon, false, 1},
      {"right of it", 296, 20, kDeleteIcon, true, 0},
      {"its left edge is outside", 285, 20, kDeleteIcon, false, 0},
      {"above it", 290, 15, kDeleteIcon, false, 0},
      {"its first row", 290, 16, kDeleteZoneIcon, true, 1},
      {"leave from the icon", kLeave, 0, 0, true, 0},
      {"back onto the icon", 290, 20, kDeleteZoneIcon, true, 1},
      {"below it", 290, 31, kDeleteIcon, true, 0},
      {"leave", kLeave, 0, 0, true, 0},
      {"focus without the pointer", kFocusIn, 0, 0, false, 0},
      {"hover the focused entry on the icon", 290, 20, kDeleteZoneIcon, true, 1},
      {"focus goes, pointer stays", kFocusOut, 0, kDeleteIcon, false, 0},
  };
  log.clear();
  for (const Step &s : steps) {
    SCOPED_TRACE(s.what);
    switch (s.x) {
      case kLeave: b->OnPointerLeave(0, 0, 0, b->Widget); break;
      case kFocusIn: b->OnFocusIn(); break;
      case kFocusOut: b->OnFocusOut(); break;
      default: b->OnPointerMove(s.x, s.y, 0, b->Widget); break;
    }
    EXPECT_EQ(b->DeleteIcon->DrawImage, s.shown != 0 ? 1 : 0);
    if (s.shown != 0) {
      EXPECT_EQ(Shown(b->DeleteIcon), s.shown);
    }
    EXPECT_EQ(PassedUp().size(), s.passed_up ? 1u : 0u);
    EXPECT_EQ(b->PointerOnZone, s.on_zone);
  }
}

TEST_F(CompositeButtonTest, WithoutBothDeleteIconsTheIconIsNeverShown) {
  struct Case {
    UINT16 plain, zone;
    UINT8 enabled;
    INT32 size;  // the delete icon's side
  };
  const Case cases[] = {
      {kDeleteIcon, 0, 0, 0},
      {0, kDeleteZoneIcon, 0, COMPOSITE_DELETE_ICON_SIZE},
      {kDeleteIcon, kDeleteZoneIcon, 1, COMPOSITE_DELETE_ICON_SIZE},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE("ids " + std::to_string(c.plain) + " " + std::to_string(c.zone));
    CCompositeButton *b = Make(EntryList(c.plain, c.zone));
    EXPECT_EQ(b->DeleteZoneEnabled, c.enabled);
    EXPECT_EQ(b->DeleteIcon->Width, c.size);
    EXPECT_EQ(b->DeleteIcon->Height, c.size);
    for (INT32 x : {100, 290}) {
      b->OnPointerMove(x, 20, 0, b->Widget);
      EXPECT_EQ(b->DeleteIcon->DrawImage, c.enabled);
      EXPECT_EQ(b->DeleteIcon->Image != nullptr, c.enabled != 0);
    }
  }
  // A record too short for an image id sets none.
  PROPERTY_RECORD *list = EntryList(0, kDeleteZoneIcon);
  UINT8 one = 7;
  ASSERT_EQ(AppendWidgetProperty(&list, PROP_COMPOSITE_DELETE_ICON, 1, &one), EFI_SUCCESS);
  CCompositeButton *b = Make(list);
  EXPECT_EQ(b->DeleteIconId, 0);
  EXPECT_EQ(b->DeleteZoneEnabled, 0);
}

TEST_F(CompositeButtonTest, ADisabledOrHiddenEntryIgnoresThePointer) {
  for (INT32 state : {WIDGET_STATE_DISABLED, WIDGET_STATE_HIDDEN}) {
    SCOPED_TRACE("state " + std::to_string(state));
    CCompositeButton *b = Make(EntryList());
    b->SetState(state);
    log.clear();
    b->OnPointerMove(290, 20, 0, b->Widget);
    EXPECT_EQ(b->Hovered, 0);
    EXPECT_EQ(b->PointerOnZone, 0);
    EXPECT_EQ(b->DeleteIcon->DrawImage, 0);
    b->OnPointerLeave(290, 20, 0, b->Widget);
    b->OnClick(290, 20, 0, b->Widget);
    b->OnMiddleButton(100, 20, 0, b->Widget);
    EXPECT_EQ(PassedUp(), Log{});
    EXPECT_EQ(gReports, kNothing);
  }
}

struct Flags {
  INT32 state;
  INT32 hovered;
  UINT8 focused;
  UINT8 highlighted;
  UINT8 dimmed;
};

std::string Describe(const Flags &f) {
  return "state " + std::to_string(f.state) + " hover " + std::to_string(f.hovered) + " focus " +
         std::to_string(f.focused) + " highlight " + std::to_string(f.highlighted) + " dimmed " +
         std::to_string(f.dimmed);
}

void SetFlags(CCompositeButton *b, const Flags &f) {
  b->State = f.state;
  b->Hovered = f.hovered;
  b->Focused = f.focused;
  b->Highlighted = f.highlighted;
  b->Dimmed = f.dimmed;
}

TEST_F(CompositeButtonTest, EachStateShowsTheColoursIconAndDeleteIconOfItsRow) {
  PROPERTY_RECORD *list = EntryList();
  Put32(&list, PROP_TEXT_COLOR, 0xFF000305);
  Put32(&list, PROP_FOCUSED_TEXT_COLOR, 0xFF000314);
  Put32(&list, PROP_DISABLED_TEXT_COLOR, 0xFF000315);
  Put32(&list, PROP_HOVER_TEXT_COLOR, 0xFF000316);
  Put32(&list, PROP_HOVER_FOCUSED_TEXT_COLOR, 0xFF000317);
  Put32(&list, PROP_HIGHLIGHT_TEXT_COLOR, 0xFF001024);
  Put32(&list, PROP_BACKGROUND_COLOR, 0xFF010306);
  Put32(&list, PROP_FOCUSED_BACKGROUND_COLOR, 0xFF010336);
  Put32(&list, PROP_HOVER_BACKGROUND_COLOR, 0xFF010337);
  Put32(&list, PROP_HOVER_FOCUSED_BACKGROUND_COLOR, 0xFF010338);
  Put32(&list, PROP_DISABLED_BACKGROUND_COLOR, 0xFF010339);
  Put32(&list, PROP_BUTTON_FOCUSED_LABEL_BACKGROUND, 0xFF020397);
  for (UINT16 i = 0; i < 5; i++) Put16(&list, PROP_ICON_ID + i, (UINT16)(82 + i));  // 82..86
  PutFlag(&list, PROP_BUTTON_LAYOUT, BUTTON_LAYOUT_ICON_LEFT);
  CCompositeButton *b = Make(list);
  CWidget *label = b->Label->Widget;
  const UINT32 normal_label = b->NormalLabelBackground;  // the label's own at configuration
  const UINT32 before = 0xFFABCDEF;                       // the label's background before a refresh
  const UINT32 border = b->FrameBorderColor, fill = b->FrameFillColor;

  struct Case {
    Flags flags;
    UINT32 background, text, label_background;
    int icon;
    UINT8 alpha;  // of the label area, 50 before the refresh
    int deletion;  // the delete icon's image, 0 hidden
  };
  const Case cases[] = {
      {{0, 0, 0, 0, 0}, 0xFF010306, 0xFF000305, normal_label, 82, 255, 0},  // normal
      {{1, 0, 0, 0, 0}, 0xFF010339, 0xFF000315, before, 86, 255, 0},        // disabled: label unchanged
      {{1, 1, 1, 1, 0}, 0xFF010339, 0xFF000315, before, 86, 255, 0},        // disabled beats all
      {{0, 0, 0, 0, 1}, 0xFF010306, 0xFF000305, normal_label, 82, 255, 0},  // dimmed is not disabled
      {{0, 1, 0, 0, 0}, 0xFF010337, 0xFF000316, normal_label, 84, 255, kDeleteIcon},  // hover
      {{0, 1, 0, 1, 0}, 0xFF010337, 0xFF000316, normal_label, 84, 255, kDeleteIcon},
      // hover and focused: the hover icon, the focused label background
      {{0, 1, 1, 0, 0}, 0xFF010338, 0xFF000317, 0xFF020397, 84, 255, kDeleteIcon},
      {{0, 0, 1, 0, 0}, 0xFF010336, 0xFF000314, 0xFF020397, 83, 255, 0},  // focused
      {{0, 0, 1, 1, 0}, 0xFF010336, 0xFF000314, 0xFF020397, 83, 255, 0},
      // only highlighted: the focused background faint, the focused text, alpha 100
      {{0, 0, 0, 1, 0}, 0x14010336, 0xFF000314, 0xFF020397, 83, 100, 0},
  };
  for (const Case &c : cases) {
    SetFlags(b, {0, 0, 0, 0, 0});
    b->RefreshColors();
    b->LabelArea->SetAlpha(50);
    label->SetBackgroundColor(before);
    SetFlags(b, c.flags);
    b->RefreshColors();
    SCOPED_TRACE(Describe(c.flags));
    EXPECT_EQ(b->Widget->BackgroundColor, c.background);
    EXPECT_EQ(label->ForegroundColor, c.text);
    EXPECT_EQ(label->BackgroundColor, c.label_background);
    EXPECT_EQ(Shown(b->Icon), c.icon);
    EXPECT_EQ(b->LabelArea->Alpha, c.alpha);
    EXPECT_EQ(b->DeleteIcon->DrawImage, c.deletion != 0 ? 1 : 0);
    if (c.deletion != 0) {
      EXPECT_EQ(Shown(b->DeleteIcon), c.deletion);
    }
    // The frame keeps its colours: the entry's look leaves the base's state colours alone.
    EXPECT_EQ(b->FrameBorderColor, border);
    EXPECT_EQ(b->FrameFillColor, fill);
  }
}

TEST_F(CompositeButtonTest, IconsBelongToTheSideBySideLayoutsOnly) {
  struct Case {
    UINT8 mode;
    bool shown;
  };
  const Case cases[] = {{BUTTON_LAYOUT_TEXT, false},
                        {BUTTON_LAYOUT_ICON_LEFT, true},
                        {BUTTON_LAYOUT_ICON_RIGHT, true},
                        {BUTTON_LAYOUT_ICON_ABOVE, false}};
  for (const Case &c : cases) {
    SCOPED_TRACE("mode " + std::to_string(c.mode));
    PROPERTY_RECORD *list = EntryList();
    for (UINT16 i = 0; i < 5; i++) Put16(&list, PROP_ICON_ID + i, (UINT16)(82 + i));
    PutFlag(&list, PROP_BUTTON_LAYOUT, c.mode);
    CCompositeButton *b = Make(list);
    b->OnFocusIn();
    EXPECT_EQ(b->Icon->DrawImage, c.shown ? 1 : 0);
    EXPECT_EQ(Shown(b->Icon), c.shown ? 83 : -1);
  }
}

TEST_F(CompositeButtonTest, AValueTextSizesTheEntryAroundLabelIconAndDeleteIcon) {
  enum Expect { kIconRow, kLabelWidth, kFixed };
  struct Case {
    const char *name;
    UINT8 mode;
    UINT8 area_auto;
    INT32 icon_prop;  // the icon id property set, 0 none
    Expect expect;
    INT32 height = 40;
    UINT8 auto_height = 0;  // the visual's and the label's AutoHeight
  };
  const Case cases[] = {
      {"icon left", BUTTON_LAYOUT_ICON_LEFT, 1, PROP_ICON_ID, kIconRow},
      {"icon right", BUTTON_LAYOUT_ICON_RIGHT, 1, PROP_ICON_ID + 1, kIconRow},
      {"icon left, only a disabled icon", BUTTON_LAYOUT_ICON_LEFT, 1, PROP_ICON_ID + 4, kIconRow},
      // the hover-and-focused icon alone does not make an icon row
      {"icon left, only a hover-and-focused icon", BUTTON_LAYOUT_ICON_LEFT, 1, PROP_ICON_ID + 3, kLabelWidth},
      {"icon left without an icon", BUTTON_LAYOUT_ICON_LEFT, 1, 0, kLabelWidth},
      {"text only", BUTTON_LAYOUT_TEXT, 1, 0, kLabelWidth},
      {"icon above is text only", BUTTON_LAYOUT_ICON_ABOVE, 1, PROP_ICON_ID, kLabelWidth},
      {"text only, fixed label area", BUTTON_LAYOUT_TEXT, 0, 0, kFixed},
      {"icon left, fixed label area", BUTTON_LAYOUT_ICON_LEFT, 0, PROP_ICON_ID, kFixed},
      // a value text does not grow a low entry to its label, unlike a push button's
      {"text only, fixed label area, low and auto-height", BUTTON_LAYOUT_TEXT, 0, 0, kFixed, 12, 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    PROPERTY_RECORD *list = EntryList();
    Put32(&list, PROP_HEIGHT, c.height);
    PutFlag(&list, PROP_COMPOSITE_LABEL_AUTO_HEIGHT, c.auto_height);
    Put32(&list, PROP_BUTTON_ICON_SIZE, 32);
    PutFlag(&list, PROP_BUTTON_AREA_AUTO_SIZE, c.area_auto);
    PutFlag(&list, PROP_BUTTON_LAYOUT, c.mode);
    if (c.icon_prop != 0) Put16(&list, (UINT32)c.icon_prop, 82);
    CCompositeButton *b = Make(list);
    b->SetValueKind(VALUE_KIND_TEXT);
    b->SetValueText(DuplicateText(u"Old entry"), 9);
    b->SetValueText(DuplicateText(u"Favourite: CPU Ratio"), 20);
    CWidget *label = b->Label->Widget;
    // The label shows the entry's current text, never the one it replaced.
    ASSERT_NE(b->DisplayText, nullptr);
    EXPECT_EQ(b->Label->Text, b->DisplayText);
    EXPECT_EQ(std::u16string((const char16_t *)b->Label->Text), u"Favourite: CPU Ratio");
    const INT32 lw = label->Width, lh = label->Height;
    ASSERT_GT(lw, 0);
    switch (c.expect) {
      case kIconRow:
        EXPECT_EQ(b->Widget->Width, lw + 32 + 9);
        EXPECT_EQ(b->LabelArea->Width, lw);
        EXPECT_EQ(b->LabelArea->X, c.mode == BUTTON_LAYOUT_ICON_LEFT ? 37 : 2);
        EXPECT_EQ(b->Icon->X, c.mode == BUTTON_LAYOUT_ICON_LEFT ? 2 : lw + 5);
        EXPECT_EQ(label->Y, c.height / 2 - lh / 2);
        EXPECT_EQ(b->Icon->Y, c.height / 2 - 32 / 2);
        break;
      case kLabelWidth:
        EXPECT_EQ(b->Widget->Width, lw);
        EXPECT_EQ(b->Icon->X, 0);
        if (c.mode != BUTTON_LAYOUT_ICON_LEFT) {
          EXPECT_EQ(b->LabelArea->Width, lw);
        }
        break;
      case kFixed:
        EXPECT_EQ(b->Widget->Width, 300);
        EXPECT_EQ(b->LabelArea->X, 0);
        if (c.auto_height) {
          ASSERT_EQ(b->Widget->AutoHeight, 1);
          ASSERT_GT(lh, c.height);
        }
        break;
    }
    // The delete icon stands 5 pixels in from the right edge, centred on the height.
    EXPECT_EQ(b->ContentWidget->Width, b->Widget->Width);
    EXPECT_EQ(b->DeleteIcon->X, b->Widget->Width - 10 - 5);
    EXPECT_EQ(b->Widget->Height, c.height);
    EXPECT_EQ(b->DeleteIcon->Y, c.height / 2 - 10 / 2);
  }
}

TEST_F(CompositeButtonTest, PropertiesConfigureTheLabelAndTheEntryKeepsItsDefaults) {
  CCompositeButton *fresh = Make(nullptr);
  EXPECT_EQ(fresh->Widget->Focusable, 1);
  EXPECT_EQ(fresh->ButtonWidth, 200);
  EXPECT_EQ(fresh->Label->FontSize, 20);
  EXPECT_EQ(fresh->Label->HorizontalMode, 1);
  EXPECT_EQ(fresh->Label->Widget->ForegroundColor, 0xFF404040u);
  EXPECT_EQ(fresh->Label->Widget->AutoHeight, 1);
  EXPECT_EQ(fresh->GetChildParent(), fresh->LabelArea);
  // Icon first, the face over it, the delete icon over both.
  EXPECT_EQ(fresh->ContentWidget->FirstChild, fresh->Icon);
  EXPECT_EQ(fresh->Icon->NextSibling, fresh->LabelArea);
  EXPECT_EQ(fresh->LabelArea->NextSibling, fresh->DeleteIcon);

  PROPERTY_RECORD *list = EntryList();
  PutFlag(&list, PROP_COMPOSITE_LABEL_AUTO_HEIGHT, 0);
  Put32(&list, PROP_BUTTON_LABEL_X, 10);
  PutFlag(&list, PROP_BUTTON_ACTIVATE_ON_FOCUS, 1);
  CCompositeButton *b = new CCompositeButton(box);
  b->SetWidget(nullptr);
  b->SetBinding(gNode);
  b->SetActivateCallback(Record);
  b->Label->Widget->SetBackgroundColor(0xFF123456);
  b->ApplyProperties(Keep(list));
  EXPECT_EQ(b->Label->Widget->AutoHeight, 0);
  // The label spans the visual whatever its X.
  EXPECT_EQ(b->Label->Widget->X, 10);
  EXPECT_EQ(b->Label->Widget->Width, 300);
  EXPECT_EQ(b->Label->Widget->Height, 40);
  EXPECT_EQ(b->NormalLabelBackground, 0xFF123456u);
  // The flag is kept, but a focus does not activate the entry.
  EXPECT_EQ(b->ActivateOnFocus, 1);
  b->OnFocusIn();
  EXPECT_EQ(gReports, kNothing);
}

}  // namespace
}  // namespace toolkit_test
