// The push button: the look of each state, the reports to the owner, activation on focus,
// and the layout around label and icon.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "tests/toolkit_support/toolkit_fixture.h"
#include "toolkit/font_table.h"
#include "toolkit/widgets/push_button.h"

namespace toolkit_test {
namespace {

// Every image the loader hands out is its own bitmap, so a widget's Image tells which one
// it shows: packaged images by id, files (id 0) by 10000 + the GUID's first word.
std::map<int, SkBitmap> gImages;

SkBitmap *LoadPackaged(const EFI_GUID *Source, UINT16 Id) {
  int key = Id != 0 ? (int)Id : 10000 + (int)(Source != nullptr ? Source->Data1 : 0);
  SkBitmap &b = gImages[key];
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

// What the owner heard: "event:value" (the INT32 the data points at) or "event:null".
std::vector<std::string> gReports;
VOID Record(VOID *Binding, INT32 *Event, VOID *Data) {
  gReports.push_back(std::to_string(*Event) + ":" +
                     (Data == nullptr ? std::string("null") : std::to_string(*(INT32 *)Data)));
}

UINT32 gNode[2] = {1, 2};  // a binding

// A pool copy of a text (the widget takes ownership of its value text).
CHAR16 *DuplicateText(const char16_t *text) {
  size_t n = std::char_traits<char16_t>::length(text) + 1;
  return (CHAR16 *)AllocateCopyPool(n * sizeof(CHAR16), text);
}

class PushButtonTest : public ToolkitTest {
 protected:
  void SetUp() override {
    ToolkitTest::SetUp();
    saved_loader_ = gWidgetImageLoader;
    gWidgetImageLoader.LoadPackaged = LoadPackaged;
    gReports.clear();
    gLastFocusedWidget = nullptr;
    GetInputRouter();  // the focus manager listens for keys
    // A real font, so that labels have widths; the widgets go before it does.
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
  }
  void TearDown() override {
    screen->DeletingDestructor(1);
    FreeGuiFonts();
    for (PROPERTY_RECORD *&list : lists_) FreeWidgetProperties(&list);
    ToolkitTest::TearDown();
    gWidgetImageLoader = saved_loader_;
    gImages.clear();
  }

  // A button made as the factory makes it (the creator's reference dropped), configured by
  // the property list, bound, with the recording callback.
  CPushButton *Make(PROPERTY_RECORD *list = nullptr, VOID *binding = gNode) {
    CPushButton *b = new CPushButton(screen);
    EXPECT_NE(b->Widget, nullptr);
    b->SetWidget(nullptr);
    b->SetBinding(binding);
    if (list != nullptr) b->ApplyProperties(list);
    b->SetActivateCallback(Record);
    return b;
  }
  PROPERTY_RECORD *NewList() {
    lists_.push_back(nullptr);
    return nullptr;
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
  // The list is freed at the end of the test (the widget only points at it).
  PROPERTY_RECORD *Keep(PROPERTY_RECORD *list) {
    lists_.push_back(list);
    return list;
  }

  CWidget *screen = nullptr;

 private:
  WIDGET_IMAGE_LOADER saved_loader_{};
  std::vector<PROPERTY_RECORD *> lists_;
};

struct Flags {
  INT32 state;
  INT32 hovered;
  UINT8 focused;
  UINT8 highlighted;
  UINT8 dimmed;
};

void SetFlags(CPushButton *b, const Flags &f) {
  b->State = f.state;
  b->Hovered = f.hovered;
  b->Focused = f.focused;
  b->Highlighted = f.highlighted;
  b->Dimmed = f.dimmed;
}

std::string Describe(const Flags &f) {
  return "state " + std::to_string(f.state) + " hover " + std::to_string(f.hovered) + " focus " +
         std::to_string(f.focused) + " highlight " + std::to_string(f.highlighted) + " dimmed " +
         std::to_string(f.dimmed);
}

TEST_F(PushButtonTest, EachStateShowsTheColoursAndIconOfItsRowOfTheLookTable) {
  PROPERTY_RECORD *list = nullptr;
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
  Put32(&list, PROP_BUTTON_LABEL_BACKGROUND, 0xFF020396);
  Put32(&list, PROP_BUTTON_FOCUSED_LABEL_BACKGROUND, 0xFF020397);
  for (UINT16 i = 0; i < 5; i++) Put16(&list, PROP_ICON_ID + i, (UINT16)(82 + i));  // 82..86
  PutFlag(&list, PROP_BUTTON_LAYOUT, BUTTON_LAYOUT_ICON_LEFT);
  CPushButton *b = Make(Keep(list));
  CWidget *label = b->Label->Widget;

  struct Case {
    Flags flags;
    UINT32 background, text, label_background;
    int icon;
    UINT8 alpha;  // of the label area, which is 100 before the refresh
  };
  const Case cases[] = {
      {{0, 0, 0, 0, 0}, 0xFF010306, 0xFF000305, 0xFF020396, 82, 255},  // normal
      {{1, 0, 0, 0, 0}, 0xFF010339, 0xFF000315, 0xFF020396, 86, 255},  // disabled: label unchanged
      {{0, 0, 0, 0, 1}, 0xFF010339, 0xFF000315, 0xFF020396, 86, 255},  // dimmed looks disabled
      {{1, 1, 1, 1, 0}, 0xFF010339, 0xFF000315, 0xFF020396, 86, 255},  // disabled beats all
      {{0, 1, 0, 0, 0}, 0xFF010337, 0xFF000316, 0xFF020396, 84, 255},  // hover
      {{0, 1, 0, 1, 0}, 0xFF010337, 0xFF000316, 0xFF020396, 84, 255},  // hover beats highlight
      {{0, 1, 1, 0, 0}, 0xFF010338, 0xFF000317, 0xFF020397, 85, 255},  // hover and focused
      {{0, 0, 1, 0, 0}, 0xFF010336, 0xFF000314, 0xFF020397, 83, 255},  // focused
      {{0, 0, 1, 1, 0}, 0xFF010336, 0xFF000314, 0xFF020397, 83, 255},
      // only highlighted: the focused background at alpha 0x14, the alpha left alone
      {{0, 0, 0, 1, 0}, 0x14010336, 0xFF001024, 0xFF020397, 83, 100},
  };
  for (const Case &c : cases) {
    SetFlags(b, {0, 0, 0, 0, 0});
    b->RefreshColors();
    b->LabelArea->SetAlpha(100);
    SetFlags(b, c.flags);
    b->RefreshColors();
    SCOPED_TRACE(Describe(c.flags));
    EXPECT_EQ(b->Widget->BackgroundColor, c.background);
    EXPECT_EQ(label->ForegroundColor, c.text);
    EXPECT_EQ(label->BackgroundColor, c.label_background);
    EXPECT_EQ(Shown(b->Icon), c.icon);
    EXPECT_EQ(b->LabelArea->Alpha, c.alpha);
    EXPECT_EQ(b->LabelArea->DrawImage, 0);
  }
}

TEST_F(PushButtonTest, FaceImagesGoOnTheLabelAreaAndOnlyTheNormalLookClearsThemOrAZeroColour) {
  PROPERTY_RECORD *list = nullptr;
  Put16(&list, PROP_FOCUSED_IMAGE_ID, 73);
  Put16(&list, PROP_HOVER_IMAGE_ID, 75);
  Put16(&list, PROP_HOVER_FOCUSED_IMAGE_ID, 76);
  Put32(&list, PROP_DISABLED_BACKGROUND_COLOR, 0xFF000339);
  Put32(&list, PROP_FOCUSED_BACKGROUND_COLOR, 0xFF000336);
  CPushButton *b = Make(Keep(list));
  EXPECT_TRUE(b->HasFocusedImage);
  EXPECT_TRUE(b->HasHoverImage);
  EXPECT_TRUE(b->HasHoverFocusedImage);
  EXPECT_FALSE(b->HasDisabledImage);

  struct Case {
    Flags flags;
    int face;  // image shown on the label area, -1 none
    UINT32 background;
  };
  const Case cases[] = {
      {{0, 0, 1, 0, 0}, 73, 0},
      {{0, 0, 0, 1, 0}, 73, 0},  // highlighted shows the focused image
      {{0, 1, 0, 0, 0}, 75, 0},
      {{0, 1, 1, 0, 0}, 76, 0},
      {{1, 0, 0, 0, 0}, -1, 0xFF000339},  // no disabled image: the colour
  };
  for (const Case &c : cases) {
    SetFlags(b, {0, 0, 0, 0, 0});
    b->Widget->SetBackgroundColor(0);
    b->RefreshColors();
    SetFlags(b, c.flags);
    b->RefreshColors();
    SCOPED_TRACE(Describe(c.flags));
    if (c.face > 0) {
      EXPECT_EQ(Shown(b->LabelArea), c.face);
    }
    EXPECT_EQ(b->LabelArea->DrawImage, c.face > 0 ? 1 : 0);
    EXPECT_EQ(b->Widget->BackgroundColor, c.background);
  }
  // Back to normal without a normal image: the image goes and the colour 0 of the normal
  // look is set even though it is 0.
  SetFlags(b, {1, 0, 0, 0, 0});
  b->RefreshColors();
  ASSERT_EQ(b->Widget->BackgroundColor, 0xFF000339u);
  SetFlags(b, {0, 0, 0, 0, 0});
  b->RefreshColors();
  EXPECT_EQ(b->LabelArea->DrawImage, 0);
  EXPECT_EQ(b->Widget->BackgroundColor, 0u);
}

TEST_F(PushButtonTest, SetHoverAndFocusImageMarkTheLookAsHavingAnImage) {
  CPushButton *b = Make();
  EFI_GUID file = {0x42, 1, 2, {3, 4, 5, 6, 7, 8, 9, 10}};
  b->SetHoverImage(sizeof(file), &file, 0);
  EXPECT_TRUE(b->HasHoverImage);
  EXPECT_FALSE(b->HasFocusedImage);
  b->SetFocusImage(sizeof(file), &gToolkitImageSourceGuid, 91);
  EXPECT_TRUE(b->HasFocusedImage);
  b->Hovered = 1;
  b->RefreshColors();
  EXPECT_EQ(Shown(b->LabelArea), 10000 + 0x42);  // the file, by name
  b->Hovered = 0;
  b->Focused = 1;
  b->RefreshColors();
  EXPECT_EQ(Shown(b->LabelArea), 91);
}

// One sequence of inputs and what the owner hears of it.
std::vector<std::string> Drive(CPushButton *b) {
  gReports.clear();
  b->HandleKey(ACTION_SELECT);
  b->OnFocusIn();
  b->OnPointerMove(1, 1, 0, b->Widget);
  b->OnPointerMove(2, 2, 0, b->Widget);  // already hovered: nothing more
  b->OnPointerLeave(3, 3, 0, b->Widget);
  b->OnFocusOut();
  return gReports;
}

TEST_F(PushButtonTest, TheOwnerHearsOnlyWithAValidBindingAndAFocusableButton) {
  struct Case {
    const char *name;
    VOID *binding;
    UINT8 focusable, extended, unfocusable;
    std::vector<std::string> heard;
  };
  const std::vector<Case> cases = {
      {"plain", gNode, 1, 0, 0, {"9:null", "26:1", "27:0"}},
      {"extended events", gNode, 1, 1, 0, {"29:1", "9:null", "26:1", "28:0", "29:1", "29:1", "27:0"}},
      {"no binding", nullptr, 1, 1, 1, {}},
      {"binding all ones", (VOID *)~(UINTN)0, 1, 1, 1, {}},
      {"not focusable", gNode, 0, 1, 0, {}},
      {"not focusable, activates anyway", gNode, 0, 1, 1, {"9:null"}},
  };
  for (const Case &c : cases) {
    CPushButton *b = Make(nullptr, c.binding);
    b->Widget->SetFocusable(c.focusable);
    b->ExtendedEvents = c.extended;
    b->ActivateUnfocusable = c.unfocusable;
    EXPECT_EQ(Drive(b), c.heard) << c.name;
  }
}

TEST_F(PushButtonTest, ClicksActivateUnlessDisabledHiddenOrActivatedOnFocus) {
  CPushButton *b = Make();
  struct Case {
    INT32 state;
    UINT8 on_focus;
    size_t reports;
  };
  const Case cases[] = {{0, 0, 1}, {1, 0, 0}, {2, 0, 0}, {0, 1, 0}};
  for (const Case &c : cases) {
    gReports.clear();
    b->State = c.state;
    b->ActivateOnFocus = c.on_focus;
    b->OnClick(1, 1, 0, b->Widget);
    EXPECT_EQ(gReports.size(), c.reports) << "state " << c.state << " on focus " << (int)c.on_focus;
  }
  // A disabled button does not take the hover either.
  b->State = 1;
  b->OnPointerMove(1, 1, 0, b->Widget);
  EXPECT_EQ(b->Hovered, 0);
}

TEST_F(PushButtonTest, ActivateOnFocusActivatesWhenTheFocusArrivesInsteadOfReportingIt) {
  PROPERTY_RECORD *list = nullptr;
  PutFlag(&list, PROP_BUTTON_ACTIVATE_ON_FOCUS, 1);
  CPushButton *b = Make(Keep(list));
  GetEventLoop()->RegisterFocusTarget(b->Widget, TRUE);
  gReports.clear();
  GetEventLoop()->SetFocusWidget(b->Widget);
  EXPECT_EQ(gReports, (std::vector<std::string>{"9:null"}));
  EXPECT_EQ(gLastFocusedWidget, b->Widget);
  gReports.clear();
  b->OnClick(1, 1, 0, b->Widget);
  EXPECT_TRUE(gReports.empty());
  // Enter still activates.
  b->HandleKey(ACTION_SELECT);
  EXPECT_EQ(gReports, (std::vector<std::string>{"9:null"}));
  // A disabled button that gets the focus is not activated.
  gReports.clear();
  b->State = WIDGET_STATE_DISABLED;
  b->OnFocusIn();
  EXPECT_TRUE(gReports.empty());
}

TEST_F(PushButtonTest, EnterIsConsumedAndArrowsBecomeCommandsForTheContainer) {
  CWidget *box = Child(screen, 0, 0, 400, 400);
  Attach(box, "box");
  CPushButton *b = new CPushButton(box);
  b->SetWidget(nullptr);
  EXPECT_TRUE(b->HandleKey(ACTION_SELECT));
  EXPECT_TRUE(b->HandleKey(ACTION_DOWN));
  EXPECT_FALSE(b->HandleKey(ACTION_ABORT));
  EXPECT_EQ(log, (Log{"box:Command" + std::to_string(WIDGET_CMD_DOWN)}));
}

TEST_F(PushButtonTest, HoverAndLeaveMoveBetweenTheHoverFocusedAndFocusedLooks) {
  PROPERTY_RECORD *list = nullptr;
  Put32(&list, PROP_FOCUSED_BACKGROUND_COLOR, 0xFF000336);
  Put32(&list, PROP_HOVER_FOCUSED_BACKGROUND_COLOR, 0xFF000338);
  CPushButton *b = Make(Keep(list));
  b->OnFocusIn();
  EXPECT_EQ(b->Widget->BackgroundColor, 0xFF000336u);
  b->OnPointerMove(1, 1, 0, b->Widget);
  EXPECT_EQ(b->Widget->BackgroundColor, 0xFF000338u);
  b->OnPointerLeave(1, 1, 0, b->Widget);
  EXPECT_EQ(b->Widget->BackgroundColor, 0xFF000336u);
  // Losing the focus also clears the hover.
  b->OnPointerMove(1, 1, 0, b->Widget);
  b->OnFocusOut();
  EXPECT_EQ(b->Hovered, 0);
}

TEST_F(PushButtonTest, StateTwoHidesTheButtonAndOtherStatesRefreshTheLook) {
  PROPERTY_RECORD *list = nullptr;
  Put32(&list, PROP_DISABLED_BACKGROUND_COLOR, 0xFF000339);
  CPushButton *b = Make(Keep(list));
  b->SetState(WIDGET_STATE_DISABLED);
  EXPECT_EQ(b->Widget->Visible, 1);
  EXPECT_EQ(b->Widget->BackgroundColor, 0xFF000339u);
  b->SetState(WIDGET_STATE_HIDDEN);
  EXPECT_EQ(b->Widget->Visible, 0);
}

TEST_F(PushButtonTest, LabelTextSizesTheButtonAroundLabelAndIcon) {
  struct Case {
    UINT8 mode;
    BOOLEAN icon;
  };
  const Case cases[] = {{1, TRUE}, {2, TRUE}, {3, TRUE}, {0, FALSE}, {1, FALSE}};
  for (const Case &c : cases) {
    SCOPED_TRACE("mode " + std::to_string(c.mode) + (c.icon ? " with icon" : ""));
    PROPERTY_RECORD *list = nullptr;
    Put32(&list, PROP_BUTTON_WIDTH, 150);
    Put32(&list, PROP_HEIGHT, 60);
    Put32(&list, PROP_BUTTON_ICON_SIZE, 32);
    PutFlag(&list, PROP_BUTTON_AREA_AUTO_SIZE, 1);
    PutFlag(&list, PROP_BUTTON_LAYOUT, c.mode);
    if (c.icon) Put16(&list, PROP_ICON_ID, 82);
    CPushButton *b = Make(Keep(list));
    CHAR16 text[] = u"Save & Exit";
    b->SetLabelText(text);
    CWidget *label = b->Label->Widget;
    // The label shows the button's own copy of the text.
    EXPECT_NE(b->Label->Text, text);
    text[0] = u'X';
    EXPECT_EQ(b->Label->Text[0], u'S');
    const INT32 lw = label->Width, lh = label->Height;
    ASSERT_GT(lw, 0);
    switch (c.mode) {
      case 1:
      case 2:
        if (!c.icon) {
          EXPECT_EQ(b->Widget->Width, lw);
          break;
        }
        EXPECT_EQ(b->Widget->Width, 32 + lw + 9);
        EXPECT_EQ(b->LabelArea->Width, lw);
        EXPECT_EQ(b->LabelArea->X, c.mode == 1 ? 37 : 2);
        EXPECT_EQ(b->Icon->X, c.mode == 1 ? 2 : lw + 5);
        EXPECT_EQ(label->Y, 60 / 2 - lh / 2);
        EXPECT_EQ(b->Icon->Y, 60 / 2 - 32 / 2);
        break;
      case 3:
        // The label-text variant lays mode 3 out as mode 0: the label sets the width.
        EXPECT_EQ(b->Widget->Width, lw);
        break;
      default:
        EXPECT_EQ(b->Widget->Width, lw);
        EXPECT_EQ(b->LabelArea->Width, lw);
        break;
    }
  }
}

TEST_F(PushButtonTest, AValueTextInModeThreeStacksTheIconAboveTheLabel) {
  PROPERTY_RECORD *list = nullptr;
  Put32(&list, PROP_BUTTON_WIDTH, 150);
  Put32(&list, PROP_BUTTON_ICON_SIZE, 32);
  PutFlag(&list, PROP_BUTTON_LAYOUT, BUTTON_LAYOUT_ICON_ABOVE);
  Put16(&list, PROP_ICON_ID + 1, 83);
  CPushButton *b = Make(Keep(list));
  b->SetValueKind(VALUE_KIND_TEXT);
  b->SetValueText(DuplicateText(u"Boot"), 4);
  CWidget *label = b->Label->Widget;
  ASSERT_NE(b->DisplayText, nullptr);
  EXPECT_EQ(std::u16string((char16_t *)b->DisplayText), u"Boot");
  EXPECT_EQ(b->Label->Text, b->DisplayText);
  EXPECT_EQ(b->Widget->Width, 150);
  EXPECT_EQ(b->Widget->Height, 32 + label->Height);
  EXPECT_EQ(b->Icon->X, 150 / 2 - 16);
  EXPECT_EQ(b->LabelArea->Y, 32);
  EXPECT_EQ(b->LabelArea->Width, 150);
  EXPECT_EQ(label->X, 75 - label->Width / 2);
  // A value of a kind without a display form keeps the label's text alive and shown.
  const CHAR16 *shown = b->Label->Text;
  b->SetValueKind(0);
  b->SetValueText(DuplicateText(u"ignored"), 7);
  EXPECT_EQ(b->Label->Text, shown);
  EXPECT_EQ(std::u16string((const char16_t *)b->Label->Text), u"Boot");
}

TEST_F(PushButtonTest, AnAutoHeightButtonGrowsToAValueTextButNotToALabelText) {
  for (BOOLEAN label_text : {FALSE, TRUE}) {
    SCOPED_TRACE(label_text ? "label text" : "value text");
    PROPERTY_RECORD *list = nullptr;
    Put32(&list, PROP_BUTTON_WIDTH, 150);
    Put32(&list, PROP_HEIGHT, 10);
    PutFlag(&list, PROP_AUTO_HEIGHT, 1);  // the visual grows; the label keeps its width
    CPushButton *b = Make(Keep(list));
    ASSERT_EQ(b->Widget->AutoHeight, 1);
    ASSERT_EQ(b->Label->Widget->AutoSize, 0);
    if (label_text) {
      b->SetLabelText(u"Optimized Defaults");
    } else {
      b->SetValueKind(VALUE_KIND_TEXT);
      b->SetValueText(DuplicateText(u"Optimized Defaults"), 18);
    }
    const INT32 lh = b->Label->Widget->Height;
    ASSERT_GT(lh, 10);
    EXPECT_EQ(b->Widget->Height, label_text ? 10 : lh + 4);
    if (!label_text) {
      EXPECT_EQ(b->LabelArea->Height, lh + 4);
    }
    EXPECT_EQ(b->Widget->Width, 150);
  }
}

TEST_F(PushButtonTest, ChildrenGoIntoTheLabelAreaAndTheLabelHasItsDefaults) {
  CPushButton *b = Make();
  EXPECT_EQ(b->GetChildParent(), b->LabelArea);
  EXPECT_EQ(b->Widget->Focusable, 1);
  EXPECT_EQ(b->ButtonWidth, 200);
  EXPECT_EQ(b->Label->FontSize, 20);
  EXPECT_EQ(b->Label->HorizontalMode, 1);
  EXPECT_EQ(b->Label->Widget->ForegroundColor, 0xFF404040u);
  EXPECT_EQ(b->Label->Widget->Parent, b->LabelArea);
  // The icon lies under the face.
  EXPECT_EQ(b->ContentWidget->FirstChild, b->Icon);
  EXPECT_EQ(b->Icon->NextSibling, b->LabelArea);
}

TEST_F(PushButtonTest, TheLabelTakesTheTypefaceAndScaledSizeOfTheLatestList) {
  EFI_GUID font = {0x5C617E2E, 0xB148, 0x41C2, {0xA6, 0xBA, 0x88, 0x6B, 0xC6, 0xA0, 0x94, 0x20}};
  PROPERTY_RECORD *list = nullptr;
  ASSERT_EQ(AppendWidgetProperty(&list, PROP_FONT, sizeof(font), &font), EFI_SUCCESS);
  Put32(&list, PROP_FONT_SIZE, 30);
  gScaleY = 1.5f;
  CPushButton *b = Make(Keep(list));
  gScaleY = 1.0f;
  ASSERT_NE(b->Label->FontKey, nullptr);
  EXPECT_EQ(memcmp(b->Label->FontKey, &font, sizeof(font)), 0);
  EXPECT_EQ(b->Label->FontSize, 45);
  // The label holds a key of its own, not the base's copy, which the next list frees.
  EXPECT_NE((const VOID *)b->Label->FontKey, (const VOID *)b->Font);
  PROPERTY_RECORD *plain = nullptr;
  Put32(&plain, PROP_WIDTH, 120);
  b->ApplyProperties(Keep(plain));
  EXPECT_EQ(b->Label->FontKey, nullptr);
}

}  // namespace
}  // namespace toolkit_test
