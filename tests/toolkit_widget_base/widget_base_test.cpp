// The widget base classes: construction defaults, the property list, the looks' frame
// colours, states and focus registration, key commands, notifications to ancestors, the
// pointer routing and the position animation that scrolls rows into view.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/toolkit_support/toolkit_fixture.h"
#include "toolkit/widgets/widget_base.h"

namespace toolkit_test {
namespace {

// What reached the image loader's packaged entry: "source-first-byte:id".
std::vector<std::string> gImageLoads;
// Every recorded load hands back this one bitmap. SetUp gives it 4 by 4 ARGB pixels before a test
// runs and TearDown resets it, so its pixels do not carry over from one test to the next.
SkBitmap gLoadedImage;

// Logs the whole 32-bit Data1 and the id, both in decimal, so a load of id 522 from a GUID
// starting with 0xAB reads "171:522". A null source is logged as 0 instead of being dereferenced.
SkBitmap *RecordPackagedLoad(const EFI_GUID *Source, UINT16 Id) {
  gImageLoads.push_back(std::to_string(Source != nullptr ? (unsigned)Source->Data1 : 0u) + ":" +
                        std::to_string(Id));
  return &gLoadedImage;
}

// A key listener that records the focus registrations and answers queries.
class RecordingKeyListener : public CKeyListener {
 public:
  VOID HandleKey(UINT32) override {}
  VOID Reserved1() override {}
  // Writes the widget's id followed by a sign: id 5 gives "5+" when enabled and "5-" when not. The
  // widget is dereferenced here, so it must not be null.
  VOID RegisterTarget(CWidget *W, BOOLEAN Enabled) override {
    registrations.push_back(std::to_string(W->Id) + (Enabled ? "+" : "-"));
  }
  VOID FocusFirst() override {}
  VOID ReorderTargets(CWidget *const *, UINT32 Count) override { reorders.push_back(Count); }
  VOID InsertTargetsAfter(CWidget *, CWidget *const *, UINT32 Count) override { inserts.push_back(Count); }
  VOID RemoveTargetsAfter(CWidget *, CWidget *const *, UINT32 Count) override { removes.push_back(Count); }
  VOID ClearChain() override {}
  CWidget *GetFocusedOrFirst() override { return nullptr; }
  VOID SetFocus(CWidget *) override {}
  VOID ClearFocusIf(CWidget *) override {}
  // Notes every query, but leaves *Out untouched while answer is null, so a caller has to
  // initialise its result before asking.
  VOID FindTarget(UINT32 Query, CWidget **Out) override {
    queries.push_back(Query);
    if (answer != nullptr) *Out = answer;
  }
  std::vector<std::string> registrations;
  std::vector<UINT32> reorders, inserts, removes, queries;
  CWidget *answer = nullptr;
};

// Records what the activate callback is told.
std::vector<std::string> gReports;
// Keeps just the event number, in decimal. The binding and the data are ignored, so tests may pass
// null data.
VOID RecordReport(VOID *Binding, INT32 *Event, VOID *Data) {
  gReports.push_back(std::to_string(*Event));
}

class WidgetBaseTest : public ToolkitTest {
 protected:
  void SetUp() override {
    ToolkitTest::SetUp();
    // The whole loader table is copied before one entry is replaced. Its other entries stay as
    // they were, and TearDown puts the copy back so that the recorder does not leak into later
    // tests.
    saved_loader_ = gWidgetImageLoader;
    gWidgetImageLoader.LoadPackaged = RecordPackagedLoad;
    gImageLoads.clear();
    gReports.clear();
    gLoadedImage.setConfig(SkBitmap::kARGB_8888_Config, 4, 4);
    gLoadedImage.allocPixels();
    // This global outlives a single test, so it is cleared here to keep a widget of an earlier
    // tree from counting as the last focused one.
    gLastFocusedWidget = nullptr;
    screen = Screen();
  }
  void TearDown() override {
    for (CWidgetBase *w : made_) w->SetWidget(nullptr);  // the node's reference
    made_.clear();
    gWidgetImageLoader = saved_loader_;
    gLoadedImage.reset();
    ToolkitTest::TearDown();
  }

  // A widget base made under parent the way the factory does: the creator's reference
  // dropped, the remaining one released at the end of the test (after the tree is gone
  // the widget's own destructor releases it, so the test keeps none).
  CWidgetBase *Make(CWidget *parent, INT32 id = 0) {
    CWidgetBase *w = new CWidgetBase(parent);
    // EXPECT is used because the ASSERT macros return without a value and therefore compile only
    // in functions returning void.
    EXPECT_NE(w->Widget, nullptr);
    w->Widget->Id = id;
    // Construction leaves two references, one for the creator and one for the tree. Dropping the
    // first leaves the widget's life to the tree, and w->Widget stays usable for as long as the
    // tree holds it.
    w->SetWidget(nullptr);  // the creator's reference; the visual tree keeps the other
    return w;
  }

  // The list is passed by address because it starts as null and the first record has to become its
  // head. A failed ASSERT in these helpers leaves the helper only, not the test that called it.
  static void Put32(PROPERTY_RECORD **list, UINT32 id, UINT32 value) {
    ASSERT_EQ(AppendWidgetProperty(list, id, 4, &value), EFI_SUCCESS);
  }
  static void Put16(PROPERTY_RECORD **list, UINT32 id, UINT16 value) {
    ASSERT_EQ(AppendWidgetProperty(list, id, 2, &value), EFI_SUCCESS);
  }
  static void PutFlag(PROPERTY_RECORD **list, UINT32 id, UINT8 value) {
    ASSERT_EQ(AppendWidgetProperty(list, id, 1, &value), EFI_SUCCESS);
  }
  // Only Data1 varies and the remaining bytes are fixed, so tests can tell their GUIDs apart by
  // the first field alone.
  static void PutGuid(PROPERTY_RECORD **list, UINT32 id, UINT32 first) {
    EFI_GUID g = {first, 1, 2, {3, 4, 5, 6, 7, 8, 9, 10}};
    ASSERT_EQ(AppendWidgetProperty(list, id, sizeof(g), &g), EFI_SUCCESS);
  }

  CWidget *screen = nullptr;

 private:
  WIDGET_IMAGE_LOADER saved_loader_{};
  std::vector<CWidgetBase *> made_;
};

TEST_F(WidgetBaseTest, ANewWidgetHasItsVisualContentAndTheBaseDefaults) {
  // The layout has to be in place before the widget is constructed, because the constructor
  // attaches the new visual to the screen and that attachment is what the count below checks.
  screen->SetLayout(&layout);
  CWidgetBase *w = new CWidgetBase(screen);
  EXPECT_EQ(w->RefCount, 2);
  ASSERT_NE(w->Widget, nullptr);
  EXPECT_EQ(w->Widget->GetParent(), screen);
  EXPECT_EQ(w->Widget->GetEventHandler(), w);
  EXPECT_EQ(layout.attached, 1);  // the parent's layout heard of the new child
  ASSERT_NE(w->ContentWidget, nullptr);
  EXPECT_EQ(w->ContentWidget->GetParent(), w->Widget);
  EXPECT_EQ(w->ContentWidget->GetClipChildren(), 1);
  EXPECT_EQ(w->ContentWidget->GetX(), 0);
  EXPECT_EQ(w->PaddingX, 0);
  EXPECT_EQ(w->FrameInset, 3);
  EXPECT_EQ(w->FrameCornerRadius, 0);
  EXPECT_EQ(w->FrameFillColor, 0u);
  EXPECT_EQ(w->FrameShadowColor, 0xFF000000u);
  EXPECT_EQ(w->TextColor, 0xFF404040u);
  EXPECT_EQ(w->Widget->GetAcceptsPointer(), 1);
  EXPECT_EQ(w->Widget->GetGlow(), 0);
  EXPECT_EQ(w->Widget->GetAuxFlag3(), 0);
  EXPECT_EQ(w->Widget->GetAuxFlag4(), 0);
  EXPECT_EQ(w->Widget->GetHasContent(), 1);
  // Every image slot starts with a usable source, compared here by content and not by address.
  // This is what lets an image id load at once when no source record has come before it.
  for (const WIDGET_IMAGE_SLOT &slot : w->ImageSlots) {
    ASSERT_NE(slot.Source, nullptr);
    EXPECT_EQ(memcmp(slot.Source, &gToolkitImageSourceGuid, sizeof(EFI_GUID)), 0);
  }
  // The content widget follows the visual's size.
  w->Widget->SetWidth(200);
  w->Widget->SetHeight(50);
  EXPECT_EQ(w->ContentWidget->GetWidth(), 200);
  EXPECT_EQ(w->ContentWidget->GetHeight(), 50);
  // This widget was not made through Make, so the test drops the creator's reference itself.
  w->SetWidget(nullptr);
  screen->SetLayout(nullptr);
}

TEST_F(WidgetBaseTest, AnElementBaseKeepsItsOwnFrameAndPadding) {
  CElementBase *e = new CElementBase(screen);
  e->SetWidget(nullptr);
  EXPECT_EQ(e->PaddingX, 30);
  EXPECT_EQ(e->FrameInset, 10);
  EXPECT_EQ(e->FrameFillColor, 0x80FFFFFFu);
  EXPECT_EQ(e->ContentWidget->GetX(), 30);
  e->Widget->SetWidth(100);
  e->Widget->SetHeight(80);
  // The padding is taken off on both sides in each direction: 100 - 2 * 30 = 40 for the width and
  // 80 - 2 * 30 = 20 for the height.
  EXPECT_EQ(e->ContentWidget->GetWidth(), 40);
  EXPECT_EQ(e->ContentWidget->GetHeight(), 20);
}

TEST_F(WidgetBaseTest, PropertiesApplyInListOrderToTheVisualAndTheKeptFields) {
  CWidgetBase *w = Make(screen);
  PROPERTY_RECORD *list = nullptr;
  Put32(&list, PROP_X, 11);
  Put32(&list, PROP_Y, 22);
  Put32(&list, PROP_WIDTH, 300);
  Put32(&list, PROP_HEIGHT, 40);
  Put32(&list, PROP_WIDTH, 320);  // a later record of the same id wins
  Put32(&list, PROP_TEXT_COLOR, 0xFF112233);
  Put32(&list, PROP_BACKGROUND_COLOR, 0xFF445566);
  Put32(&list, PROP_FOCUSED_TEXT_COLOR, 0xFF000001);
  Put32(&list, PROP_DISABLED_TEXT_COLOR, 0xFF000002);
  Put32(&list, PROP_HOVER_TEXT_COLOR, 0xFF000003);
  Put32(&list, PROP_HOVER_FOCUSED_TEXT_COLOR, 0xFF000004);
  Put32(&list, PROP_FOCUSED_BACKGROUND_COLOR, 0xFF000005);
  Put32(&list, PROP_HOVER_BACKGROUND_COLOR, 0xFF000006);
  Put32(&list, PROP_HOVER_FOCUSED_BACKGROUND_COLOR, 0xFF000007);
  Put32(&list, PROP_DISABLED_BACKGROUND_COLOR, 0xFF000008);
  Put32(&list, PROP_FONT_SIZE, 24);
  Put32(&list, PROP_TEXT_STYLE, 3);
  // These ids are consecutive, and each value is derived from its id, so the eight layout fields
  // end up with 40 to 47 in declaration order. A swapped pair of ids would show up as a wrong
  // number in the loop below.
  for (UINT32 id = PROP_ORIENTATION; id <= PROP_LIST_GAP; id++) Put32(&list, id, id - 300);
  Put32(&list, PROP_CONTENT_X, 7);
  Put32(&list, PROP_CONTENT_Y, 9);
  PutFlag(&list, PROP_ALPHA, 128);
  PutFlag(&list, PROP_AUTO_HEIGHT, 1);
  PutFlag(&list, PROP_FOCUSABLE, 1);
  PutFlag(&list, PROP_DRAW_BACKGROUND, 1);
  PutFlag(&list, PROP_DRAW_BORDER, 1);
  PutFlag(&list, PROP_DRAW_SHADOW, 1);
  PutFlag(&list, PROP_KEY_REDIRECT, 1);
  PutFlag(&list, PROP_TRACK_HIGHLIGHT, 1);
  // This record ends up in StateColors[3], as checked below.
  Put32(&list, 1003, 0xFFABCDEF);
  Put32(&list, PROP_HIGHLIGHT_TEXT_COLOR, 0xFF0000FF);
  Put32(&list, 999, 5);  // an id the base does not know is skipped
  const CHAR16 text[] = u"Main";
  // Eight bytes are the four letters of "Main" without the closing zero. The widget has to
  // terminate its own copy, or reading KeptText as a string below would run past its end.
  ASSERT_EQ(AppendWidgetProperty(&list, PROP_TEXT, 8, text), EFI_SUCCESS);  // no terminator
  PutGuid(&list, PROP_FONT, 0x10131007);
  w->ApplyProperties(list);

  CWidget *v = w->Widget;
  EXPECT_EQ(w->PropertyList, list);
  EXPECT_EQ(v->GetX(), 11);
  EXPECT_EQ(v->GetY(), 22);
  EXPECT_EQ(v->GetWidth(), 320);
  EXPECT_EQ(v->GetHeight(), 40);
  EXPECT_EQ(w->TextColor, 0xFF112233u);
  EXPECT_EQ(v->GetForegroundColor(), 0xFF112233u);
  EXPECT_EQ(w->BackgroundColor, 0xFF445566u);
  EXPECT_EQ(v->GetBackgroundColor(), 0xFF445566u);
  EXPECT_EQ(w->FocusedTextColor, 0xFF000001u);
  EXPECT_EQ(w->DisabledTextColor, 0xFF000002u);
  EXPECT_EQ(w->HoverTextColor, 0xFF000003u);
  EXPECT_EQ(w->HoverFocusedTextColor, 0xFF000004u);
  EXPECT_EQ(w->FocusedBackgroundColor, 0xFF000005u);
  EXPECT_EQ(w->HoverBackgroundColor, 0xFF000006u);
  EXPECT_EQ(w->HoverFocusedBackgroundColor, 0xFF000007u);
  EXPECT_EQ(w->DisabledBackgroundColor, 0xFF000008u);
  EXPECT_EQ(w->FontSize, 24u);
  EXPECT_EQ(w->TextStyle, 3u);
  const INT32 layout_values[] = {w->Orientation, w->ExtraExtent, w->MarginLeft, w->MarginTop,
                                 w->MarginRight, w->MarginBottom, w->ListMargin, w->ListGap};
  for (int i = 0; i < 8; i++) EXPECT_EQ(layout_values[i], 40 + i) << i;
  // One content X record reaches three places: the horizontal offset of the visual, that of the
  // content widget and the content widget's own X.
  EXPECT_EQ(v->GetHorizontalOffset(), 7);
  EXPECT_EQ(w->ContentWidget->GetHorizontalOffset(), 7);
  EXPECT_EQ(w->ContentWidget->GetX(), 7);
  EXPECT_EQ(w->ContentWidget->GetY(), 9);
  EXPECT_EQ(v->GetAlpha(), 128);
  EXPECT_EQ(v->GetAutoHeight(), 1);
  EXPECT_EQ(v->GetFocusable(), 1);
  // The three drawing switches are kept as flags of the visual. The drawing test further down
  // shows AuxFlag4 turning on the fill and AuxFlag3 the border.
  EXPECT_EQ(v->GetAuxFlag4(), 1);
  EXPECT_EQ(v->GetAuxFlag3(), 1);
  EXPECT_EQ(v->GetGlow(), 1);
  EXPECT_EQ(v->GetKeyRedirect(), 1);
  EXPECT_EQ(v->GetTrackHighlight(), 1);
  EXPECT_EQ(w->StateColors[3], 0xFFABCDEFu);
  EXPECT_EQ(w->HighlightTextColor, 0xFF0000FFu);
  ASSERT_NE(w->KeptText, nullptr);
  EXPECT_EQ(std::u16string((const char16_t *)w->KeptText), u"Main");
  ASSERT_NE(w->Font, nullptr);
  EXPECT_EQ(w->Font->Data1, 0x10131007u);

  // A null list keeps nothing of the earlier one.
  w->ApplyProperties(nullptr);
  EXPECT_EQ(w->KeptText, nullptr);
  EXPECT_EQ(w->Font, nullptr);
  EXPECT_EQ(w->PropertyList, nullptr);
  // The widget stores the list's address without taking it over, so freeing the records stays with
  // the caller. The call also sets the caller's pointer to null.
  FreeWidgetProperties(&list);
  EXPECT_EQ(list, nullptr);
}

TEST_F(WidgetBaseTest, ARecordShorterThanItsIdsWidthIsNotRead) {
  CWidgetBase *w = Make(screen);
  PROPERTY_RECORD *list = nullptr;
  // One byte is too little for a 4-byte width, a 2-byte image id and a 16-byte GUID. Reading them
  // anyway would pull in whatever lies behind the record, so each field must keep its default.
  const UINT8 one = 0x55;
  ASSERT_EQ(AppendWidgetProperty(&list, PROP_WIDTH, 1, &one), EFI_SUCCESS);
  ASSERT_EQ(AppendWidgetProperty(&list, PROP_IMAGE_ID, 1, &one), EFI_SUCCESS);
  ASSERT_EQ(AppendWidgetProperty(&list, PROP_FONT, 1, &one), EFI_SUCCESS);
  w->ApplyProperties(list);
  EXPECT_EQ(w->Widget->GetWidth(), 0);
  EXPECT_EQ(w->ImageSlots[0].Id, 0);
  EXPECT_EQ(w->Font, nullptr);
  FreeWidgetProperties(&list);
}

TEST_F(WidgetBaseTest, AnImageLoadsWhenItsSourceAndIdAreBothKnownInEitherOrder) {
  CWidgetBase *w = Make(screen);
  PROPERTY_RECORD *list = nullptr;
  Put16(&list, PROP_IMAGE_ID, 522);  // loads from the default source at once
  PutGuid(&list, PROP_IMAGE_SOURCE, 0xAB);  // loads again from the new source
  Put16(&list, PROP_HOVER_IMAGE_ID, 0);  // id 0: nothing to load
  PutGuid(&list, PROP_HOVER_IMAGE_SOURCE, 0xCD);
  Put16(&list, PROP_ICON_ID, 7);  // icons are only kept
  PutGuid(&list, PROP_ICON_SOURCE + 4, 0xEF);
  PutGuid(&list, PROP_IMAGE, 0x77);  // a firmware-volume file: id 0
  w->ApplyProperties(list);
  // Three loads are expected. The id 522 goes first to the default source and then to 0xAB, which
  // is 171, and the file GUID 0x77, which is 119, loads with id 0. The hover pair and the icons
  // add nothing.
  EXPECT_EQ(gImageLoads, (std::vector<std::string>{std::to_string(0xCC5840D2u) + ":522", "171:522", "119:0"}));
  EXPECT_EQ(w->ImageSlots[WIDGET_ICON_SLOT_NORMAL].Id, 7);
  EXPECT_EQ(w->ImageSlots[WIDGET_ICON_SLOT_DISABLED].Source->Data1, 0xEFu);
  ASSERT_NE(w->ImageFile, nullptr);
  EXPECT_EQ(w->ImageFile->Data1, 0x77u);
  // Applying again replaces the kept copies (the pool ledger finds no leak at the end).
  w->ApplyProperties(list);
  FreeWidgetProperties(&list);
}

TEST_F(WidgetBaseTest, TheFrameColoursFollowTheLookAndZeroKeepsThePreviousOne) {
  CWidgetBase *w = Make(screen);
  struct Case {
    INT32 state;
    INT32 hovered;
    UINT8 focused;
    UINT32 border, fill;
  };
  // Each case starts from the frame the one before left.
  const Case cases[] = {
      {0, 0, 0, 0xFFFFFFFF, 0x33FFFFFF},  // normal
      {0, 0, 1, 0xFFF2B700, 0x33FFFFFF},  // focused
      {0, 1, 1, 0xFFF2B700, 0x33FFFFFF},  // hovered and focused: both 0, kept
      {1, 1, 1, 0xFFF2B700, 0x0CFFFFFF},  // disabled: border 0 kept, fill of its own
      {0, 1, 0, 0xFFF2B700, 0x33FFFFFF},  // hovered
      {2, 0, 0, 0xFFFFFFFF, 0x33FFFFFF},  // hidden counts as normal
  };
  // The order of the rows matters, since a colour of 0 leaves the earlier one standing. In the
  // fifth row the fill returns from 0x0CFFFFFF to 0x33FFFFFF, so the hovered look has its own
  // fill, while the border stays 0xFFF2B700 from the second row. The fourth row shows that
  // disabled outranks hovered and focused.
  for (const Case &c : cases) {
    w->State = c.state;
    w->Hovered = c.hovered;
    w->Focused = c.focused;
    w->RefreshColors();
    EXPECT_EQ(w->FrameBorderColor, c.border) << c.state << c.hovered << (int)c.focused;
    EXPECT_EQ(w->FrameFillColor, c.fill) << c.state << c.hovered << (int)c.focused;
  }
  w->Dimmed = 1;  // the base's own refresh does not read it
  w->RefreshColors();
  EXPECT_EQ(w->FrameFillColor, 0x33FFFFFFu);
  // The last row left the widget neither hovered nor focused, so Dimmed alone decides here. The
  // first argument makes CurrentLook count Dimmed as disabled, and the second makes it count
  // Highlighted as focused; without it the look stays normal.
  EXPECT_EQ(w->CurrentLook(TRUE, FALSE), (UINT32)WIDGET_LOOK_DISABLED);
  w->Dimmed = 0;
  w->Highlighted = 1;
  EXPECT_EQ(w->CurrentLook(FALSE, TRUE), (UINT32)WIDGET_LOOK_FOCUSED);
  EXPECT_EQ(w->CurrentLook(FALSE, FALSE), (UINT32)WIDGET_LOOK_NORMAL);
}

TEST_F(WidgetBaseTest, StatesShowHideDisableAndRegisterTheFocusTarget) {
  RecordingKeyListener keys;
  // The widget's focus calls go to the listener in entry 3 of the loop's table, so the recorder
  // has to sit at exactly this index.
  GetEventLoop()->KeyListeners[3] = &keys;
  CWidgetBase *w = Make(screen, 5);
  struct Case {
    INT32 state;
    UINT8 visible, enabled;
    const char *registration;
  };
  // State 0 is shown and enabled, 1 is shown but disabled, and 2 is hidden and disabled. Both of
  // the latter must withdraw the focus target, hence the minus sign.
  const Case cases[] = {{0, 1, 1, "5+"}, {1, 1, 0, "5-"}, {2, 0, 0, "5-"}};
  w->SetFocusable(0);
  w->RefreshFocusRegistration();  // not focusable: not registered
  EXPECT_TRUE(keys.registrations.empty());
  // Any non-zero value is stored as 1, which the next check relies on.
  w->SetFocusable(7);
  EXPECT_EQ(w->Widget->GetFocusable(), 1);
  for (const Case &c : cases) {
    w->SetState(c.state);
    EXPECT_EQ(w->GetState(), c.state);
    EXPECT_EQ(w->Widget->GetVisible(), c.visible);
    EXPECT_EQ(w->Widget->GetEnabled(), c.enabled);
    // Cleared after SetState, so that the comparison sees just what the explicit refresh
    // registers.
    keys.registrations.clear();
    w->RefreshFocusRegistration();
    EXPECT_EQ(keys.registrations, (std::vector<std::string>{c.registration}));
  }
  CWidget *found = nullptr;
  keys.answer = screen;
  w->FindFocusTarget(5, &found);
  EXPECT_EQ(found, screen);
  CWidget *list[2] = {screen, screen};
  w->ReorderFocusChain(list, 2);
  w->InsertIntoFocusChain(screen, list, 1);
  w->RemoveFromFocusChain(screen, list, 2);
  EXPECT_EQ(keys.queries, (std::vector<UINT32>{5}));
  EXPECT_EQ(keys.reorders, (std::vector<UINT32>{2}));
  EXPECT_EQ(keys.inserts, (std::vector<UINT32>{1}));
  EXPECT_EQ(keys.removes, (std::vector<UINT32>{2}));
  // The recorder lives on this test's stack, so the loop must let go of it before the function
  // returns.
  GetEventLoop()->KeyListeners[3] = nullptr;
}

TEST_F(WidgetBaseTest, NavigationKeysBecomeCommandsForTheNearestHandlingAncestor) {
  CWidget *holder = Child(screen, 0, 0, 100, 100);
  Attach(holder, "holder");
  CWidget *plain = Child(holder, 0, 0, 100, 100);  // no handler: skipped
  CWidgetBase *w = Make(plain);
  struct Case {
    UINT32 action;
    int command;  // 0: not consumed
  };
  // The command numbers do not simply count up with the actions: 4 gives 0x9009 but 5 gives
  // 0x9010, and 7 gives 0x900D. The rows with 0 make sure that other actions are reported as not
  // consumed and send nothing.
  const Case cases[] = {{1, 0x9006}, {2, 0x9007}, {3, 0x9008}, {4, 0x9009}, {5, 0x9010},
                        {6, 0x9011}, {7, 0x900D}, {18, 0x9012}, {19, 0x9013}, {8, 0},
                        {9, 0},      {10, 0},     {13, 0},      {17, 0},      {20, 0},
                        {24, 0},     {0, 0}};
  for (const Case &c : cases) {
    log.clear();
    EXPECT_EQ(w->HandleKey(c.action), c.command != 0) << c.action;
    if (c.command != 0) {
      // The log holds decimal numbers, so 0x9006 appears as "holder:Command36870".
      EXPECT_EQ(log, (Log{"holder:Command" + std::to_string(c.command)})) << c.action;
    } else {
      EXPECT_TRUE(log.empty()) << c.action;
    }
  }
}

TEST_F(WidgetBaseTest, OnlyShowFocusedAndTheFocusNotificationsClimbFurther) {
  CWidget *holder = Child(screen, 0, 0, 100, 100);
  Attach(holder, "holder");
  CWidgetBase *w = Make(holder);
  // Three of the seven codes are passed on: 0x900C (36876), 0x10001 (65537) and 0x10002 (65538).
  // The pointer notifications 0x10003 and 0x10004 and the navigation command 0x9006 stop at this
  // widget, even though it sends such codes to its ancestor itself.
  for (UINT32 code : {0x900Cu, 0x10001u, 0x10002u, 0x10003u, 0x10004u, 0x9006u, 3u}) w->OnCommand(code);
  EXPECT_EQ(log, (Log{"holder:Command36876", "holder:Command65537", "holder:Command65538"}));
}

TEST_F(WidgetBaseTest, FocusAndPointerChangesNotifyTheAncestorAndMoveTheCursorImage) {
  CWidget *holder = Child(screen, 0, 0, 100, 100);
  Attach(holder, "holder");
  CWidget *cursor = Child(screen, 0, 0, 32, 32);
  // The pointer handlers change the image of whichever widget is registered here. It belongs to
  // the test's tree, so the registration is taken back at the end.
  GetRepaintManager()->CursorWidget = cursor;
  CWidgetBase *w = Make(holder);
  w->OnFocusIn();
  EXPECT_EQ(w->Focused, 1);
  EXPECT_EQ(gLastFocusedWidget, w->Widget);
  w->OnFocusOut();
  EXPECT_EQ(w->Focused, 0);
  EXPECT_EQ(log, (Log{"holder:Command65537", "holder:Command65538"}));

  // Without a callback, binding or focus the cursor keeps its image.
  log.clear();
  w->OnPointerMove(1, 1, 0, w->Widget);
  w->OnPointerMove(2, 2, 0, w->Widget);  // still inside: nothing more
  w->OnPointerLeave(2, 2, 0, w->Widget);
  EXPECT_EQ(log, (Log{"holder:Command65539", "holder:Command65540"}));
  EXPECT_TRUE(gImageLoads.empty());

  struct Case {
    VOID *binding;
    BOOLEAN callback, focusable;
    bool changes;
  };
  int descriptor = 0;
  // The first row meets every condition, and each later row spoils exactly one of them. An
  // all-ones binding counts as no binding, just like null.
  const Case cases[] = {{&descriptor, TRUE, TRUE, true},
                        {(VOID *)~(UINTN)0, TRUE, TRUE, false},
                        {nullptr, TRUE, TRUE, false},
                        {&descriptor, FALSE, TRUE, false},
                        {&descriptor, TRUE, FALSE, false}};
  for (const Case &c : cases) {
    gImageLoads.clear();
    w->SetBinding(c.binding);
    w->SetActivateCallback(c.callback ? RecordReport : nullptr);
    w->SetFocusable(c.focusable);
    w->OnPointerMove(1, 1, 0, w->Widget);
    w->OnPointerLeave(1, 1, 0, w->Widget);
    if (c.changes) {
      const std::string source = std::to_string(0xCC5840D2u);
      // Entering loads image 2561 and leaving loads 2560, both from the default image source. Each
      // row ends with a leave, so the next one starts with the pointer outside again.
      EXPECT_EQ(gImageLoads, (std::vector<std::string>{source + ":2561", source + ":2560"}));
    } else {
      EXPECT_TRUE(gImageLoads.empty());
    }
  }
  GetRepaintManager()->CursorWidget = nullptr;
}

TEST_F(WidgetBaseTest, APressWithoutTrackerReachesTheParentUnchangedAndADragRaisesTheWidget) {
  CWidget *holder = Child(screen, 0, 0, 200, 200);
  Attach(holder, "holder");
  CWidgetBase *w = Make(holder);
  CWidgetBase *other = Make(holder);
  w->OnPointerDown(12, 34, 1, w->Widget);
  w->OnPointerUp(12, 34, 1, w->Widget);
  EXPECT_EQ(log, (Log{"holder:Down@12,34", "holder:Up@12,34"}));
  // The sibling made later is still the last child, so a plain press has not changed the stacking
  // order.
  EXPECT_EQ(holder->GetLastChild(), other->Widget);

  log.clear();
  w->DragFlag = 1;
  w->OnPointerDown(5, 5, 1, w->Widget);
  EXPECT_EQ(holder->GetLastChild(), w->Widget);  // brought to the front
  EXPECT_EQ(w->DragTracker.Active, 1);
  CDragTracker copy;
  // The tracker is copied into the caller's object and that same address is returned.
  EXPECT_EQ(w->GetDragTracker(&copy), &copy);
  EXPECT_EQ(copy.Active, 1);
  EXPECT_EQ(copy.Target, w->Widget);
  w->OnPointerUp(5, 5, 1, w->Widget);
  EXPECT_EQ(w->DragTracker.Active, 0);
  // The press is missing from the log because the drag tracker took it, so an ancestor of a
  // dragged widget sees a release without a matching press.
  EXPECT_EQ(log, (Log{"holder:Up@5,5"}));  // the release also reaches the parent

  log.clear();
  w->DragFlag = 0;
  w->FlingFlag = 1;
  w->OnPointerDown(5, 5, 1, w->Widget);
  w->OnPointerUp(5, 5, 1, w->Widget);
  // With the fling flag set, neither the press nor the release reaches the parent, unlike in the
  // drag case above.
  EXPECT_TRUE(log.empty());
}

TEST_F(WidgetBaseTest, ScrollingARowIntoTheFrameAnimatesTheContentToTheEdge) {
  CWidget *frame = Child(screen, 0, 100, 300, 200);
  CWidget *content = Child(frame, 0, 0, 300, 1000);
  CWidget *row = Child(content, 0, 500, 300, 30);
  CWidgetBase *w = Make(screen);
  // Mode 1: the row's top 10 pixels below the frame's top.
  w->ScrollItemIntoFrame(content, row, frame, 10, 0, 1);
  // The frame starts at screen Y 100 and the row at 100 + 500 = 600. The row should end at 110, so
  // the content moves from 0 to 10 - 600 + 100 = -490.
  EXPECT_EQ(w->MoveEndY, 0 + 10 - 600 + 100);
  EXPECT_EQ(w->MovedWidget, content);
  // The wait has to cover the whole run of the animation, because the content is expected at its
  // final place right after the passes.
  StallMs(200);
  Pass(2);
  EXPECT_EQ(content->GetY(), -490);
  EXPECT_EQ(row->GetScreenY(), 110);
  // Mode 2: its bottom 10 pixels above the frame's bottom, at once.
  w->ScrollItemIntoFrameNow(content, row, frame, 10, 1, 2);
  // The frame ends at 300, so the row's bottom belongs at 290 and its top at 260, which puts the
  // content at -340. No loop pass runs in between, so the move must be complete when the call
  // returns.
  EXPECT_EQ(row->GetScreenY() + 30, 100 + 200 - 10);
  // Horizontal axis.
  w->ScrollItemIntoFrame(content, row, frame, 0, 1, 1);
  EXPECT_EQ(w->MoveEndX, 0);
  // An unknown mode restarts towards the previous end.
  const INT32 end = w->MoveEndY;
  w->ScrollItemIntoFrame(content, row, frame, 10, 0, 3);
  EXPECT_EQ(w->MoveEndY, end);
  EXPECT_EQ(w->PositionAnimation->Running, 1);
  // The step interpolates and truncates.
  w->MoveStartX = 0;
  w->MoveEndX = 10;
  w->MoveStartY = 0;
  w->MoveEndY = -10;
  // At 0.55 the exact positions are 5.5 and -5.5. Truncation goes towards zero, so the results are
  // 5 and -5, not -6. The step moves the content because it is still the widget of the last scroll
  // call.
  w->AnimatePositionStep(0.55);
  EXPECT_EQ(content->GetX(), 5);
  EXPECT_EQ(content->GetY(), -5);
}

TEST_F(WidgetBaseTest, TheFrameDrawsOnlyTheSwitchedOnParts) {
  CWidgetBase *w = Make(screen);
  w->Widget->SetWidth(40);
  w->Widget->SetHeight(40);
  w->FrameFillColor = 0xFF00FF00;
  w->FrameBorderColor = 0xFFFF0000;
  CSurfaceCanvas *surface = CreateSurfaceCanvas(40, 40);
  ASSERT_NE(surface, nullptr);
  w->Draw(surface);  // all three switches off
  EXPECT_EQ(*surface->Bitmap.getAddr32(20, 20), 0u);
  w->Widget->SetAuxFlag4(1);
  w->Draw(surface);
  // The alpha byte is masked off, so this check concerns the fill's colour alone.
  EXPECT_EQ(*surface->Bitmap.getAddr32(20, 20) & 0xFFFFFF, 0x00FF00u);
  EXPECT_EQ(*surface->Bitmap.getAddr32(1, 1), 0u);  // outside the 3-pixel inset
  EXPECT_NE(*surface->Bitmap.getAddr32(3, 3), 0u);  // square corner at radius 0
  w->Widget->SetAuxFlag4(0);
  w->Widget->SetAuxFlag3(1);
  DestroySurfaceCanvas(&surface);
  // A fresh surface is needed because the green fill of the earlier draw would still be in the old
  // one and spoil the check of the empty middle.
  surface = CreateSurfaceCanvas(40, 40);
  w->Draw(surface);
  EXPECT_EQ(*surface->Bitmap.getAddr32(20, 20), 0u);  // a border leaves the inside alone
  // This pixel lies on the top edge at the 3-pixel inset. Asking for some red instead of the exact
  // colour leaves room for a softened edge.
  EXPECT_NE(*surface->Bitmap.getAddr32(20, 3) & 0xFF0000, 0u);
  DestroySurfaceCanvas(&surface);
}

TEST_F(WidgetBaseTest, ReportsAndLastKeyAccess) {
  CWidgetBase *w = Make(screen);
  int descriptor = 0;
  EXPECT_FALSE(w->ReportToOwner(9, nullptr));
  w->SetActivateCallback(RecordReport);
  w->SetBinding(&descriptor);
  EXPECT_FALSE(w->ReportToOwner(9, nullptr));  // not focusable
  // The third argument waives the focusable requirement; the callback and the binding are already
  // set at this point.
  EXPECT_TRUE(w->ReportToOwner(9, nullptr, TRUE));
  w->SetFocusable(1);
  EXPECT_TRUE(w->ReportToOwner(26, nullptr));
  // The two refused calls leave no entry, which shows that the callback is not run when
  // ReportToOwner returns false.
  EXPECT_EQ(gReports, (std::vector<std::string>{"9", "26"}));

  CEventLoop *loop = GetEventLoop();
  loop->KeyRecord.ScanCode = 0x0E;
  loop->KeyRecord.UnicodeChar = u'k';
  EXPECT_EQ(w->GetLastKeyScanCode(), 0x0E);
  EXPECT_EQ(w->GetLastKeyChar(), u'k');
  KEY_CODE_PROTOCOL *saved = loop->KeyCode;
  // Without the key code protocol GetLastKey(1) has nothing to return, while GetLastKey(0) still
  // gives the loop's own record. The pointer is put back afterwards because the loop is shared.
  loop->KeyCode = nullptr;
  EXPECT_EQ(w->GetLastKey(1), nullptr);
  EXPECT_EQ(w->GetLastKey(0), &loop->KeyRecord);
  loop->KeyCode = saved;
}

TEST_F(WidgetBaseTest, ValueTextAndDataItemAreOwnedAndReplaced) {
  CWidgetBase *w = Make(screen);
  // Eight bytes hold three letters and the closing zero, while the length passed along is 3
  // without it. The text must come from the pool because the widget takes it over and frees it.
  CHAR16 *first = (CHAR16 *)AllocateCopyPool(8, u"abc");
  CHAR16 *second = (CHAR16 *)AllocateCopyPool(8, u"xyz");
  w->SetValueText(first, 3);
  w->SetValueText(second, 3);  // the first is freed here
  EXPECT_EQ(w->ValueText, second);
  w->SetDataItemKind(0);
  // Freed at destruction: the simulated pool reports a leak otherwise.
}

TEST_F(WidgetBaseTest, ClassTagsAreFoundOnAncestors) {
  CWidget *holder = Child(screen, 0, 0, 100, 100);
  RecordingElement *e = Attach(holder, "holder");
  // The address of the tag variable is the mark: it is stored as the element's owner, and the
  // class checks below ask for that same address.
  e->SetOwner((VOID *)&gVerticalListContainerTag);
  CWidgetBase *w = Make(holder);
  EXPECT_TRUE(ElementHasClassTag(e, &gVerticalListContainerTag));
  EXPECT_FALSE(ElementHasClassTag(e, &gTreeNodeContainerTag));
  EXPECT_FALSE(ElementHasClassTag(nullptr, &gTreeNodeContainerTag));
  // The search starts from a widget and returns the tagged ancestor's widget, not its element.
  // When no ancestor carries the tag the result is null.
  EXPECT_EQ(FindAncestorWithClassTag(w->Widget, &gVerticalListContainerTag), holder);
  EXPECT_EQ(FindAncestorWithClassTag(w->Widget, &gPageContainerTag), nullptr);
}

}  // namespace
}  // namespace toolkit_test

namespace toolkit_test {
namespace {

TEST_F(WidgetBaseTest, DestroyingTheTreeFreesEverythingTheWidgetKept) {
  // Taken before the holder is created, so the holder, its subtree and the property list all have
  // to be given back for the counts to match. The number of open allocations is compared, not
  // their bytes.
  const size_t before = machine->pool.Outstanding().size();
  CWidget *holder = Child(screen, 0, 0, 100, 100);
  CWidgetBase *w = Make(holder);
  PROPERTY_RECORD *list = nullptr;
  const CHAR16 text[] = u"Exit";
  ASSERT_EQ(AppendWidgetProperty(&list, PROP_TEXT, sizeof(text), text), EFI_SUCCESS);
  PutGuid(&list, PROP_FONT, 1);
  PutGuid(&list, PROP_IMAGE, 2);
  PutGuid(&list, PROP_HOVER_IMAGE, 3);
  PutGuid(&list, PROP_FOCUSED_IMAGE, 4);
  PutGuid(&list, PROP_HOVER_FOCUSED_IMAGE, 5);
  w->ApplyProperties(list);
  w->ApplyProperties(list);  // the second application replaces the copies
  w->SetValueText((CHAR16 *)AllocateCopyPool(8, u"abc"), 3);
  // These setters replace copies that ApplyProperties has already made, so each must free the old
  // one. The GUID serves here merely as 16 bytes to copy.
  w->SetFont(16, &gToolkitImageSourceGuid);
  w->SetImage(16, &gToolkitImageSourceGuid, 0);
  w->SetHoverImage(16, &gToolkitImageSourceGuid, 0);
  w->SetFocusImage(16, &gToolkitImageSourceGuid, 9);
  // The animation is still under way when the tree goes. The service's tick dereferences every
  // record left in its table, so a destroyed widget must not leave its record there.
  w->ScrollItemIntoFrame(holder, holder, screen, 0, 0, 1);  // a running animation
  // The list is the caller's and has to be freed before the final count, or its records would be
  // counted as leaked.
  FreeWidgetProperties(&list);
  screen->RemoveChild(holder);  // releases the subtree and with it the widget
  EXPECT_EQ(machine->pool.Outstanding().size(), before);
}

}  // namespace
}  // namespace toolkit_test
