// The toggle switch: which half of it a click asks for, that it asks only through a
// focusable visual, which image each look and value shows, its labels by mode, and the
// bounds of its image-source copies.
#include "tests/toolkit_choices/choices_fixture.h"
#include "toolkit/widgets/toggle_switch.h"

namespace choices_test {
namespace {

class ToggleTest : public ChoicesTest {
 protected:
  // A switch as the factory makes it (creator's reference dropped), 120 x 40, bound, with
  // the recording callback, focusable, with Value as its value.
  CToggleSwitch *Make(PROPERTY_RECORD *list, UINT8 value, BOOLEAN focusable = TRUE) {
    CToggleSwitch *s = new CToggleSwitch(screen);
    EXPECT_NE(s->Widget, nullptr);
    s->SetWidget(nullptr);
    s->Widget->SetWidth(120);
    s->Widget->SetHeight(40);
    s->SetBinding(gNode);
    if (list != nullptr) s->ApplyProperties(list);
    s->SetActivateCallback(Record);
    s->SetFocusable(focusable ? 1 : 0);
    UINT8 v[2] = {value, 0};
    s->SetValueText((CHAR16 *)AllocateCopyPool(2, v), 2);
    s->SetState(WIDGET_STATE_NORMAL);
    Reports().lines.clear();
    return s;
  }
};

TEST_F(ToggleTest, AClickAsksForTheOtherValueOnlyOnTheHalfThatDoesNotShowIt) {
  struct Case {
    UINT8 value;
    INT32 x;
    INT32 state;
    std::vector<std::string> heard;
  } cases[] = {
      {1, 90, WIDGET_STATE_NORMAL, {"9:0"}},  // on, right half: asks for off
      {1, 20, WIDGET_STATE_NORMAL, {}},       // on, left half: already on
      {0, 20, WIDGET_STATE_NORMAL, {"9:1"}},  // off, left half: asks for on
      {0, 90, WIDGET_STATE_NORMAL, {}},
      {1, 60, WIDGET_STATE_NORMAL, {}},  // the very middle belongs to neither
      {0, 60, WIDGET_STATE_NORMAL, {}},
      {1, 90, WIDGET_STATE_DISABLED, {}},
      {0, 20, WIDGET_STATE_HIDDEN, {}},
  };
  for (const Case &c : cases) {
    CToggleSwitch *s = Make(nullptr, c.value);
    s->SetState(c.state);
    s->OnClick(c.x, 20, 0, s->Widget);
    EXPECT_EQ(Reports().lines, c.heard) << "value " << (int)c.value << " x " << c.x << " state " << c.state;
    // The switch never changes its own value: the owner hands it back.
    EXPECT_EQ(s->Value, c.value);
  }
}

TEST_F(ToggleTest, EnterAndActivateAskThroughAFocusableVisualOnly) {
  CToggleSwitch *on = Make(nullptr, 1);
  EXPECT_TRUE(on->HandleKey(ACTION_SELECT));
  on->Activate();
  EXPECT_EQ(Reports().lines, (std::vector<std::string>{"9:0", "9:0"}));

  CToggleSwitch *hidden_from_keys = Make(nullptr, 0, FALSE);
  hidden_from_keys->Activate();
  EXPECT_TRUE(hidden_from_keys->HandleKey(ACTION_SELECT));
  hidden_from_keys->OnClick(10, 10, 0, hidden_from_keys->Widget);
  EXPECT_TRUE(Reports().lines.empty());

  // Other keys are the base's navigation: Down goes up as a command, '+' is not taken.
  EXPECT_TRUE(on->HandleKey(ACTION_DOWN));
  EXPECT_FALSE(on->HandleKey(ACTION_PLUS));
  EXPECT_TRUE(Reports().lines.empty());
}

TEST_F(ToggleTest, ThePointerEnteringAndLeavingIsReportedOnce) {
  CToggleSwitch *s = Make(nullptr, 0);
  s->OnPointerMove(5, 5, 0, s->Widget);
  s->OnPointerMove(6, 6, 0, s->Widget);
  s->OnPointerLeave(200, 5, 0, s->Widget);
  EXPECT_EQ(Reports().lines, (std::vector<std::string>{"28:0", "29:1"}));
  s->SetState(WIDGET_STATE_DISABLED);
  s->OnPointerMove(5, 5, 0, s->Widget);
  EXPECT_EQ(s->Hovered, 0);
}

// Image properties of a case: files by id (shown as 10000 + id), ids by id (shown as the
// number given), sources by id.
struct ImageProp {
  UINT32 id;
  UINT32 value;  // file: ignored (the GUID's word is the id); id: the image id
};

enum Look { kNormal, kDisabled, kDimmed, kHover, kFocused, kHoverFocused };

struct ImageCase {
  const char *name;
  std::vector<ImageProp> props;
  UINT8 value;
  Look before;  // the look shown first
  Look look;    // then this one
  int shown;    // the image key after the second look
};

void SetLook(CToggleSwitch *s, Look look) {
  s->State = look == kDisabled ? WIDGET_STATE_DISABLED : WIDGET_STATE_NORMAL;
  s->Dimmed = look == kDimmed;
  s->Hovered = (look == kHover || look == kHoverFocused) ? 1 : 0;
  s->Focused = (look == kFocused || look == kHoverFocused) ? 1 : 0;
  s->RefreshColors();
}

TEST_F(ToggleTest, EachLookShowsItsOwnImageAndNeverFallsToALaterLook) {
  const std::vector<ImageProp> all_files = {{501, 0}, {502, 0}, {503, 0}, {504, 0}, {505, 0},
                                            {506, 0}, {507, 0}, {508, 0}, {509, 0}, {510, 0}};
  const ImageCase cases[] = {
      {"only 501, off: no file, the off source", {{501, 0}, {550, 70}, {549, 71}}, 0, kNormal, kNormal, 70},
      {"only 501, on: the file", {{501, 0}, {550, 70}, {549, 71}}, 1, kNormal, kNormal, 10501},
      {"only 502, on: the off file for either value", {{502, 0}, {549, 71}}, 1, kNormal, kNormal, 10502},
      {"both files, off", {{501, 0}, {502, 0}}, 0, kNormal, kNormal, 10502},
      {"disabled wins over hover and focus", all_files, 1, kNormal, kDisabled, 10503},
      {"dimmed counts as disabled", all_files, 0, kNormal, kDimmed, 10504},
      {"hover and focus", all_files, 1, kNormal, kHoverFocused, 10509},
      {"hover", all_files, 0, kNormal, kHover, 10506},
      {"focus", all_files, 1, kNormal, kFocused, 10507},
      {"disabled by ids", {{551, 81}, {552, 82}}, 0, kNormal, kDisabled, 82},
      // A look that offers nothing keeps what was shown: the normal look is not tried.
      {"disabled look not provided (one value only)",
       {{501, 0}, {502, 0}, {503, 0}, {507, 0}, {508, 0}}, 1, kFocused, kDisabled, 10507},
      {"hover look not provided", {{501, 0}, {502, 0}, {505, 0}, {507, 0}, {508, 0}}, 1, kFocused, kHover, 10507},
      {"hover look by ids", {{555, 91}, {556, 92}}, 1, kNormal, kHover, 91},
      {"hover and focus needs both ids", {{501, 0}, {502, 0}, {553, 61}}, 1, kNormal, kHoverFocused, 10501},
      {"hover and focus by ids", {{553, 61}, {554, 62}}, 0, kNormal, kHoverFocused, 62},
      {"focus by id", {{557, 41}, {558, 42}}, 0, kNormal, kFocused, 42},
      {"focus files need both", {{507, 0}, {557, 41}, {558, 42}}, 1, kNormal, kFocused, 41},
  };
  for (const ImageCase &c : cases) {
    PROPERTY_RECORD **list = NewList();
    for (const ImageProp &p : c.props) {
      if (p.id <= 510) PutGuid(list, p.id, p.id);
      else Put16(list, p.id, (UINT16)p.value);
    }
    CToggleSwitch *s = Make(*list, c.value);
    SetLook(s, c.before);
    SetLook(s, c.look);
    EXPECT_EQ(Shown(s->Track), c.shown) << c.name;
    if (c.shown != -1) {
      EXPECT_EQ(s->Track->GetDrawImage(), 1) << c.name;
    }
  }
}

TEST_F(ToggleTest, ASourceOfAnotherPackageIsUsedWithItsId) {
  PROPERTY_RECORD **list = NewList();
  PutGuid(list, PROP_SWITCH_SOURCE_NORMAL_OFF, 0xABCD);
  Put16(list, PROP_SWITCH_ID_NORMAL_OFF, 77);
  CToggleSwitch *s = Make(*list, 0);
  s->RefreshColors();
  EXPECT_EQ(Shown(s->Track), 77);
  EXPECT_EQ(s->ImageSources[1]->Data1, 0xABCDu);
  // The on source stays the toolkit's.
  EXPECT_EQ(s->ImageSources[0]->Data1, gToolkitImageSourceGuid.Data1);
}

TEST_F(ToggleTest, ASourceValueIsCopiedNoFurtherThanSixteenBytes) {
  struct Case {
    UINT16 length;
    UINT32 expected_first_word;
    UINT8 expected_last_byte;
  } cases[] = {
      {20, 0x03020100u, 15},                          // a long value: the first 16 bytes
      {16, 0x03020100u, 15},
      {2, (gToolkitImageSourceGuid.Data1 & 0xFFFF0000u) | 0x0100u, gToolkitImageSourceGuid.Data4[7]},
  };
  for (const Case &c : cases) {
    UINT8 bytes[20];
    for (int i = 0; i < 20; i++) bytes[i] = (UINT8)i;
    PROPERTY_RECORD **list = NewList();
    ASSERT_EQ(AppendWidgetProperty(list, PROP_SWITCH_SOURCE_FOCUSED_ON, c.length, bytes), EFI_SUCCESS);
    CToggleSwitch *s = Make(*list, 1);
    const EFI_GUID *block = s->ImageSources[6];  // focused, on
    EXPECT_EQ(block->Data1, c.expected_first_word) << c.length;
    EXPECT_EQ(block->Data4[7], c.expected_last_byte) << c.length;
  }
}

TEST_F(ToggleTest, ALabelsTextsFollowTheModeAndWhetherPropertiesOrAValueCameFirst) {
  struct Case {
    INT32 mode;  // -1: no mode property (the default, 1)
    bool properties_first;
    const char *first;
    const char *second;
  } cases[] = {
      {-1, true, "On", "Off"}, {1, true, "On", "Off"},  {1, false, "ON", "OFF"},
      {2, true, "PWM", "DC"},  {7, false, "PWM", "DC"}, {0, true, "(null)", "(null)"},
  };
  for (const Case &c : cases) {
    PROPERTY_RECORD **list = NewList();
    if (c.mode >= 0) PutFlag(list, PROP_SWITCH_MODE, (UINT8)c.mode);
    else Put32(list, PROP_X, 0);
    CToggleSwitch *s = new CToggleSwitch(screen);
    s->SetWidget(nullptr);
    s->Widget->SetWidth(120);
    s->Widget->SetHeight(40);
    if (c.mode >= 0) s->Mode = c.mode;  // the mode a value-first switch was made with
    UINT8 v[2] = {1, 0};
    if (c.properties_first) {
      s->ApplyProperties(*list);
      s->SetValueText((CHAR16 *)AllocateCopyPool(2, v), 2);
    } else {
      s->SetValueText((CHAR16 *)AllocateCopyPool(2, v), 2);
      s->ApplyProperties(*list);
    }
    std::string where = "mode " + std::to_string(c.mode) + (c.properties_first ? " properties first" : " value first");
    EXPECT_EQ(Narrow(s->FirstLabelText), c.first) << where;
    EXPECT_EQ(Narrow(s->SecondLabelText), c.second) << where;
    if (c.mode == 0) {
      EXPECT_EQ(s->FirstLabel->Widget->GetVisible(), 0);
      EXPECT_EQ(s->SecondLabel->Widget->GetVisible(), 0);
      continue;
    }
    // Each label spans its half of the track.
    s->OnWidthChanged();
    s->OnXChanged();
    EXPECT_EQ(s->FirstLabel->Widget->GetWidth(), 60) << where;
    EXPECT_EQ(s->FirstLabel->Widget->GetX(), 0) << where;
    EXPECT_EQ(s->SecondLabel->Widget->GetX(), 60) << where;
  }
}

TEST_F(ToggleTest, TheLabelsTakeTheLooksTextColour) {
  PROPERTY_RECORD **list = NewList();
  Put32(list, PROP_TEXT_COLOR, 0xFF111111);
  Put32(list, PROP_FOCUSED_TEXT_COLOR, 0xFF222222);
  CToggleSwitch *s = Make(*list, 1);
  EXPECT_EQ(s->FirstLabel->Widget->GetForegroundColor(), 0xFF111111u);
  s->OnFocusIn();
  EXPECT_EQ(s->SecondLabel->Widget->GetForegroundColor(), 0xFF222222u);
  // A look without a text colour (hover: 0) keeps the current one.
  s->Hovered = 1;
  s->Focused = 0;
  s->RefreshColors();
  EXPECT_EQ(s->SecondLabel->Widget->GetForegroundColor(), 0xFF222222u);
}

}  // namespace
}  // namespace choices_test
