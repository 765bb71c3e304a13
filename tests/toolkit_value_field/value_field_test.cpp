// The value field: the room it gives a number or a text, what Enter commits (range, step,
// errors), stepping at the edges of the kinds, typing in each format, passwords and their
// owner's filter, and the look of each state.
#include "tests/toolkit_value_field/value_field_fixture.h"

#include <cstring>

namespace toolkit_test {

// RecordFieldEvent appends here and SetUp empties it for each test. Tests that press keys on
// several fields in a loop clear it again for each case, so that front() and back() speak of the
// current field and not of the one before.
std::vector<Report> gFieldReports;
CHAR16 gOwnerAnswer = 0;
CHAR16 gOwnerRejects = 0;
// The data of event 9 carries no mark of its type, so this flag tells the recorder how to read it.
// Number and Text set it for the field they make, and the last one made decides. Make alone leaves
// it as it was, and SetUp does not reset it.
bool gReportsAreText = false;

// Runs inside HandleKey, so it can answer the field as well as record: a typed character is
// changed in place through Data. Texts are copied into the report, which therefore stays valid
// after the edit buffer changes or goes.
VOID RecordFieldEvent(VOID *Binding, INT32 *Event, VOID *Data) {
  Report r{*Event, 0, u""};
  if (*Event == WIDGET_EVENT_ACTIVATE && Data != nullptr) {
    // Numbers come as an 8-byte value, texts as the edit buffer; the test knows which.
    if (gReportsAreText) {
      r.text = (const char16_t *)Data;
    } else {
      // Eight bytes are read whatever the width of the kind, so the field has to hand over a
      // widened value. A committed -5 of a 16-bit field must arrive with its sign extended to
      // compare equal as INT64.
      memcpy(&r.number, Data, sizeof(r.number));
    }
  } else if (*Event != WIDGET_EVENT_EDIT_STARTED && Data != nullptr) {
    CHAR16 *c = (CHAR16 *)Data;
    // The character is copied before the owner's answer overwrites it, so the report keeps what
    // was typed and not what was stored.
    r.text = std::u16string(1, (char16_t)*c);
    // Rejection is looked at first: with both globals set, the rejected character becomes 0 and
    // any other becomes the answer. With both at 0 the character stays as typed.
    if (gOwnerRejects != 0 && *c == gOwnerRejects) *c = 0;
    else if (gOwnerAnswer != 0) *c = gOwnerAnswer;
  }
  gFieldReports.push_back(r);
}

// Picks the range item that matches the value kind in width and sign. Any kind without a case of
// its own, a text kind included, falls to the signed 64-bit range, so pass number kinds only.
UINT32 ValueFieldTest::ItemKindFor(UINT32 kind) {
  switch (kind) {
    case VALUE_KIND_UINT8: return DATA_ITEM_UINT_RANGE8;
    case VALUE_KIND_INT8: return DATA_ITEM_INT_RANGE8;
    case VALUE_KIND_UINT16: return DATA_ITEM_UINT_RANGE16;
    case VALUE_KIND_INT16: return DATA_ITEM_INT_RANGE16;
    case VALUE_KIND_UINT32: return DATA_ITEM_UINT_RANGE32;
    case VALUE_KIND_INT32: return DATA_ITEM_INT_RANGE32;
    case VALUE_KIND_UINT64: return DATA_ITEM_UINT_RANGE64;
    default: return DATA_ITEM_INT_RANGE64;
  }
}

// Number copies this many bytes from the start of an INT64 as the initial value. On a
// little-endian machine these are the low bytes, so -128 becomes the single byte 0x80 for an 8-bit
// field.
size_t ValueFieldTest::WidthOf(UINT32 kind) {
  switch (kind) {
    case VALUE_KIND_UINT8: case VALUE_KIND_INT8: return 1;
    case VALUE_KIND_UINT16: case VALUE_KIND_INT16: return 2;
    case VALUE_KIND_UINT32: case VALUE_KIND_INT32: return 4;
    default: return 8;
  }
}

// Fills one range record: R is its layout, T the type of the bounds and S that of the step. The
// record comes from the pool because the field takes ownership of it, and it is zeroed so that
// members not set here hold 0.
template <typename R, typename T, typename S>
static VOID *FillRange(UINT32 item_kind, INT64 min, INT64 max, UINT32 step, UINT8 base) {
  R *r = (R *)AllocateZeroedPoolBuffer(sizeof(R));
  r->Kind = item_kind;
  // Signed kinds use the unsigned layouts too. The cast keeps the bit pattern, so -128 is stored
  // as 0x80 in a UINT8, and the item kind tells how to read it back.
  r->Minimum = (T)min;
  r->Maximum = (T)max;
  // The step is narrower than the bounds in all but the 8-bit record. A step that does not fit
  // loses its high bits: 256 in an 8-bit or 16-bit item would become 0.
  r->Step = (S)step;
  r->DisplayBase = base;
  return r;
}

VOID *ValueFieldTest::RangeItem(UINT32 kind, INT64 min, INT64 max, UINT32 step, UINT8 base) {
  UINT32 k = ItemKindFor(kind);
  switch (WidthOf(kind)) {
    case 1: return FillRange<DATA_ITEM_UINT_RANGE8_RECORD, UINT8, UINT8>(k, min, max, step, base);
    case 2: return FillRange<DATA_ITEM_UINT_RANGE16_RECORD, UINT16, UINT8>(k, min, max, step, base);
    case 4: return FillRange<DATA_ITEM_UINT_RANGE32_RECORD, UINT32, UINT16>(k, min, max, step, base);
    default: return FillRange<DATA_ITEM_UINT_RANGE64_RECORD, UINT64, UINT32>(k, min, max, step, base);
  }
}

// The limits count characters without the terminator, while the byte count that Text passes for
// the initial value includes it.
VOID *ValueFieldTest::LimitsItem(UINT16 min, UINT16 max) {
  DATA_ITEM_STRING_LIMITS_RECORD *r =
      (DATA_ITEM_STRING_LIMITS_RECORD *)AllocateZeroedPoolBuffer(sizeof(DATA_ITEM_STRING_LIMITS_RECORD));
  r->Kind = DATA_ITEM_STRING_LIMITS;
  r->MinimumLength = min;
  r->MaximumLength = max;
  return r;
}

namespace {

constexpr UINT8 kSigned = DISPLAY_BASE_SIGNED_DECIMAL;
constexpr UINT8 kUnsigned = DISPLAY_BASE_UNSIGNED_DECIMAL;
constexpr UINT8 kHex = DISPLAY_BASE_HEX;

// --- Lengths -----------------------------------------------------------------------------------

TEST_F(ValueFieldTest, EveryNumberOfTheRangeFitsTheRoomTheFieldGives) {
  struct Case {
    UINT32 kind;
    INT64 min, max;
    UINT8 base;
    UINT16 min_length, max_length;
  } cases[] = {
      {VALUE_KIND_UINT8, 1, 255, kUnsigned, 1, 3},
      {VALUE_KIND_INT8, -128, 127, kSigned, 1, 4},    // "-128" needs four
      {VALUE_KIND_INT8, -5, 100, kSigned, 1, 3},      // "7" needs one
      {VALUE_KIND_UINT16, 0, 0xFFFF, kHex, 1, 4},
      {VALUE_KIND_UINT32, 0, 0, kUnsigned, 1, 1},     // only "0"
      {VALUE_KIND_INT64, INT64_MIN, INT64_MAX, kSigned, 1, 20},
      {VALUE_KIND_UINT64, 0, -1, kUnsigned, 1, 20},   // 18446744073709551615
  };
  for (const Case &c : cases) {
    // The minimum serves as the initial value because it lies inside each of these ranges, the one
    // that holds only 0 included.
    CValueField *f = Number(c.kind, c.min, c.max, 1, c.base, c.min);
    EXPECT_EQ(f->MinimumLength, c.min_length) << c.kind << " " << c.min << ".." << c.max;
    EXPECT_EQ(f->MaximumLength, c.max_length) << c.kind << " " << c.min << ".." << c.max;
    EXPECT_EQ(f->DisplayFormat, c.base);
  }
  CValueField *t = Text(VALUE_KIND_TEXT, 2, 8, u"abc");
  EXPECT_EQ(t->MinimumLength, 2);
  EXPECT_EQ(t->MaximumLength, 8);
  CValueField *p = Text(VALUE_KIND_PASSWORD, 0, 6, u"");
  EXPECT_EQ(p->MaximumLength, 6);
  // A range record of another width would be read past its end: it gives no room.
  UINT64 zero = 0;
  // Make is called directly because Number derives the item from the kind and could not produce
  // such a mismatch.
  CValueField *mismatched = Make(VALUE_KIND_UINT64, RangeItem(VALUE_KIND_UINT8, 0, 9, 1, kUnsigned),
                                 DATA_ITEM_UINT_RANGE8, &zero, 8);
  EXPECT_EQ(mismatched->MaximumLength, 0);
  EXPECT_EQ(mismatched->EditBuffer, nullptr);
}

// --- Enter on a number ---------------------------------------------------------------------------

TEST_F(ValueFieldTest, EnterCommitsANumberInRangeSnappedToItsStepOrRestoresTheOldOne) {
  struct Case {
    const char *what;
    UINT32 kind;
    INT64 min, max;
    UINT32 step;
    UINT8 base;
    INT64 initial;
    // Characters beyond the room never reach the edit: with a maximum of 255 the room is three, so
    // "1234" is read as 123 and accepted. "-129" does fit the four places of its range and is
    // refused only at Enter.
    const char16_t *typed;  // after the edit was emptied
    bool commits;
    // Snapping goes down and counts from the minimum, not from 0. With a minimum of 3 and a step
    // of 5, 12 lies 9 above the minimum, which holds one whole step, so 3 + 5 = 8 is committed.
    INT64 value;                // committed value
    const char16_t *shown;      // afterwards
  } cases[] = {
      {"four digits keep three", VALUE_KIND_UINT8, 1, 255, 1, kUnsigned, 5, u"1234", true, 123, u"123"},
      {"above the maximum", VALUE_KIND_UINT8, 1, 255, 1, kUnsigned, 5, u"300", false, 0, u"5"},
      {"below the minimum", VALUE_KIND_UINT8, 1, 255, 1, kUnsigned, 5, u"0", false, 0, u"5"},
      {"snapped to the step", VALUE_KIND_UINT8, 0, 100, 5, kUnsigned, 10, u"7", true, 5, u"5"},
      {"snapped from an odd minimum", VALUE_KIND_UINT16, 3, 100, 5, kUnsigned, 3, u"12", true, 8, u"8"},
      {"leading zeros go", VALUE_KIND_UINT8, 0, 255, 1, kUnsigned, 1, u"007", true, 7, u"7"},
      {"the lowest signed byte", VALUE_KIND_INT8, -128, 127, 1, kSigned, 0, u"-128", true, -128, u"-128"},
      {"just below it", VALUE_KIND_INT8, -128, 127, 1, kSigned, 0, u"-129", false, 0, u"0"},
      {"one digit above a negative minimum", VALUE_KIND_INT8, -5, 100, 1, kSigned, 0, u"7", true, 7, u"7"},
      {"a negative inside", VALUE_KIND_INT16, -5, 100, 1, kSigned, 9, u"-5", true, -5, u"-5"},
      {"a sign alone", VALUE_KIND_INT8, -5, 100, 1, kSigned, 9, u"-", false, 0, u"9"},
      {"nothing typed", VALUE_KIND_UINT8, 0, 255, 1, kUnsigned, 9, u"", false, 0, u"9"},
      {"the largest signed 64-bit", VALUE_KIND_INT64, INT64_MIN, INT64_MAX, 1, kSigned, 0,
       u"9223372036854775807", true, INT64_MAX, u"9223372036854775807"},
      {"hexadecimal", VALUE_KIND_UINT16, 0, 0xFFF, 1, kHex, 1, u"ab", true, 0xAB, u"AB"},
      {"hexadecimal above", VALUE_KIND_UINT16, 0, 0xFFF, 1, kHex, 1, u"fff", true, 0xFFF, u"FFF"},
  };
  for (const Case &c : cases) {
    gFieldReports.clear();
    INT32 errors = 0;
    // The lambda captures nothing and reaches the local count through this static pointer. The
    // count is a new variable in each pass, so the pointer has to be set again before any key is
    // pressed.
    static INT32 *counter;
    counter = &errors;
    gValueFieldRangeError = [](CValueField *) { (*counter)++; };
    CValueField *f = Number(c.kind, c.min, c.max, c.step, c.base, c.initial);
    Clear(f);
    Type(f, c.typed);
    // Enter is consumed whether or not the number is accepted, so a refused value does not pass
    // the key on.
    EXPECT_TRUE(Key(f, u'\r')) << c.what;
    EXPECT_EQ(Narrow(Shown(f)), Narrow(c.shown)) << c.what;
    EXPECT_EQ(Narrow(Committed(f)), Narrow(c.shown)) << c.what;
    EXPECT_EQ(f->Edited, 0) << c.what;
    // Emptying the edit already reports the start of editing, so the list is not empty after a
    // refusal. Only an activate event in last place means a commit.
    bool committed = !gFieldReports.empty() && gFieldReports.back().event == WIDGET_EVENT_ACTIVATE;
    EXPECT_EQ(committed, c.commits) << c.what;
    EXPECT_EQ(errors, c.commits ? 0 : 1) << c.what;
    if (committed && c.commits) {
      EXPECT_EQ((INT64)gFieldReports.back().number, c.value) << c.what;
    }
  }
}

TEST_F(ValueFieldTest, AnUnfocusableFieldKeepsItsCommitToItself) {
  CValueField *f = Number(VALUE_KIND_UINT8, 0, 99, 1, kUnsigned, 4);
  // Make turns focusable on, so it is switched off here before the keys. Enter still moves "12"
  // into the committed text; only the activate event is withheld from the owner.
  f->Widget->SetFocusable(0);
  Clear(f);
  Type(f, u"12\r");
  for (const Report &r : gFieldReports) EXPECT_NE(r.event, WIDGET_EVENT_ACTIVATE);
  EXPECT_EQ(Narrow(Committed(f)), "12");
}

// --- Stepping ----------------------------------------------------------------------------------

TEST_F(ValueFieldTest, StepsStopAtTheBoundsAndNeverWrap) {
  struct Case {
    const char *what;
    bool is_signed;
    UINT64 min, max, step, value;
    bool up;
    // A step that would leave the range is not taken at all; it is not cut to the bound. From 98
    // with a step of 5 the result would be 103, above 100, so 98 stays. Only the bound in the
    // direction of travel counts: with a minimum of 5, stepping up from 0 gives 1.
    UINT64 expected;
  } cases[] = {
      {"down from an unsigned zero minimum", false, 0, 255, 1, 0, false, 0},
      {"down to the minimum", false, 0, 255, 1, 1, false, 0},
      {"down past a minimum of 3", false, 3, 255, 5, 7, false, 7},
      {"up to the maximum", false, 0, 255, 1, 254, true, 255},
      {"up from the maximum", false, 0, 255, 1, 255, true, 255},
      {"a step over the maximum", false, 0, 100, 5, 98, true, 98},
      {"up from the largest unsigned 64-bit", false, 0, UINT64_MAX, 1, UINT64_MAX, true, UINT64_MAX},
      {"a huge step near it", false, 0, UINT64_MAX, 0xFFFFFFFF, UINT64_MAX - 5, true, UINT64_MAX - 5},
      {"down from the smallest signed 64-bit", true, (UINT64)INT64_MIN, (UINT64)INT64_MAX, 1,
       (UINT64)INT64_MIN, false, (UINT64)INT64_MIN},
      {"up from the largest signed 64-bit", true, (UINT64)INT64_MIN, (UINT64)INT64_MAX, 1,
       (UINT64)INT64_MAX, true, (UINT64)INT64_MAX},
      {"down across zero", true, (UINT64)-10, 10, 3, 1, false, (UINT64)-2},
      {"down at a negative minimum", true, (UINT64)-10, 10, 3, (UINT64)-9, false, (UINT64)-9},
      {"a step of 0", false, 0, 9, 0, 4, true, 4},
      {"up from below the minimum", false, 5, 9, 1, 0, true, 1},
      {"down from below the minimum", false, 5, 9, 1, 0, false, 0},
      {"up from above the maximum", true, (UINT64)-9, 9, 1, 20, true, 20},
  };
  for (const Case &c : cases) {
    VALUE_FIELD_RANGE r = {TRUE, c.is_signed, c.min, c.max, c.step, 0};
    EXPECT_EQ(StepRangeValue(&r, c.value, c.up), c.expected) << c.what;
  }
}

TEST_F(ValueFieldTest, PlusAndMinusStepTheShownNumberAndPassTheKeyOn) {
  struct Case {
    UINT32 kind;
    INT64 min, max;
    UINT32 step;
    INT64 initial;
    char16_t key;
    const char16_t *shown;
  } cases[] = {
      {VALUE_KIND_UINT8, 0, 255, 1, 0, u'-', u"0"},
      {VALUE_KIND_UINT8, 0, 255, 1, 255, u'+', u"255"},
      {VALUE_KIND_UINT8, 0, 100, 5, 10, u'+', u"15"},
      {VALUE_KIND_INT8, -128, 127, 1, -128, u'-', u"-128"},
      {VALUE_KIND_INT8, -128, 127, 1, 0, u'-', u"-1"},
      {VALUE_KIND_INT64, INT64_MIN, INT64_MAX, 1, INT64_MAX, u'+', u"9223372036854775807"},
  };
  for (const Case &c : cases) {
    gFieldReports.clear();
    CValueField *f = Number(c.kind, c.min, c.max, c.step, kSigned, c.initial);
    // The field was made with the signed base, and its first text is the same in both, since an
    // unsigned byte of 255 formats as "255" either way. The change affects the texts made from
    // here on.
    if (c.kind == VALUE_KIND_UINT8) f->DisplayFormat = kUnsigned;
    // The result is FALSE even though the field has acted on the key, so stepping does not consume
    // it. The committed text follows the step without Enter, and a key at a bound still reports
    // the start of editing.
    EXPECT_FALSE(Key(f, c.key)) << Narrow(c.shown);
    EXPECT_EQ(Narrow(Shown(f)), Narrow(c.shown));
    EXPECT_EQ(Narrow(Committed(f)), Narrow(c.shown));
    ASSERT_FALSE(gFieldReports.empty());
    EXPECT_EQ(gFieldReports.front().event, WIDGET_EVENT_EDIT_STARTED);
  }
}

TEST_F(ValueFieldTest, WithCommitOnChangeAStepIsCommittedAtOnce) {
  CValueField *f = Number(VALUE_KIND_UINT8, 0, 100, 5, kUnsigned, 10);
  f->CommitOnChange = 1;
  // No Enter follows: the one key takes 10 to 15 and leaves the activate event last in the list.
  Key(f, u'+');
  ASSERT_FALSE(gFieldReports.empty());
  EXPECT_EQ(gFieldReports.back().event, WIDGET_EVENT_ACTIVATE);
  EXPECT_EQ(gFieldReports.back().number, 15u);
}

// --- Typing ------------------------------------------------------------------------------------

TEST_F(ValueFieldTest, TypedCharactersFollowTheField) {
  struct Case {
    const char *what;
    UINT32 kind;
    UINT8 base;
    const char16_t *typed;
    const char16_t *shown;
  } cases[] = {
      {"hexadecimal letters go upper case", VALUE_KIND_UINT16, kHex, u"a", u"A"},
      {"no G in hexadecimal", VALUE_KIND_UINT16, kHex, u"aGf", u"AF"},
      {"decimal takes no letters", VALUE_KIND_UINT16, kUnsigned, u"1a2", u"12"},
      {"a room of four", VALUE_KIND_UINT16, kHex, u"12345", u"1234"},
  };
  for (const Case &c : cases) {
    CValueField *f = Number(c.kind, 0, 0xFFFF, 1, c.base, 0);
    // The initial "0" would take one of the places, so it is erased first to give the typed
    // characters the whole room.
    Clear(f);
    Type(f, c.typed);
    EXPECT_EQ(Narrow(Edit(f)), Narrow(c.shown)) << c.what;
    EXPECT_EQ(Narrow(Shown(f)), Narrow(c.shown)) << c.what;
    EXPECT_EQ(f->Edited, 1) << c.what;
  }
  CValueField *t = Text(VALUE_KIND_TEXT, 0, 5, u"");
  // The space counts as a character, so the room of five is used up by "ab cd".
  Type(t, u"ab cdef");
  EXPECT_EQ(Narrow(Edit(t)), "ab cd");
}

TEST_F(ValueFieldTest, WithCommitOnChangeTheFirstDigitReplacesTheShownValue) {
  CValueField *f = Number(VALUE_KIND_UINT8, 0, 255, 1, kUnsigned, 123);
  f->CommitOnChange = 1;
  EXPECT_EQ(f->Length, 3);
  // The edit is not emptied first. "123" already fills the three places, so 7 can only appear by
  // replacing it; 8 is then appended, which shows that the replacement happens once.
  Key(f, u'7');
  EXPECT_EQ(Narrow(Shown(f)), "7");
  Key(f, u'8');
  EXPECT_EQ(Narrow(Shown(f)), "78");
  // Leaving the field commits the edit.
  f->OnFocusOut();
  ASSERT_FALSE(gFieldReports.empty());
  EXPECT_EQ(gFieldReports.back().event, WIDGET_EVENT_ACTIVATE);
  EXPECT_EQ(gFieldReports.back().number, 78u);
}

TEST_F(ValueFieldTest, BackspaceOnAnEmptyFieldIsLeftToOthers) {
  CValueField *f = Number(VALUE_KIND_UINT8, 0, 255, 1, kUnsigned, 42);
  EXPECT_TRUE(Key(f, u'\b'));
  EXPECT_TRUE(Key(f, u'\b'));
  EXPECT_EQ(f->Length, 0);
  // The two digits of 42 are gone, so there is nothing to erase and the key is not consumed.
  EXPECT_FALSE(Key(f, u'\b'));
  // Editing began once, with the first erase.
  INT32 started = 0;
  for (const Report &r : gFieldReports) started += r.event == WIDGET_EVENT_EDIT_STARTED;
  EXPECT_EQ(started, 1);
  // An emptied field that loses the focus shows its value again.
  f->OnFocusOut();
  EXPECT_EQ(Narrow(Shown(f)), "42");
}

// The lengths are checked at Enter, not while typing, so a text that is still too short can be
// extended. Enter is consumed in both cases.
TEST_F(ValueFieldTest, ATextFieldReportsItsTextOnlyWithinItsLengths) {
  struct Case {
    const char16_t *typed;
    bool reported;
    const char16_t *shown;
  } cases[] = {
      {u"abc", true, u"abc"},
      {u"a", false, u"old"},  // shorter than 2: the old text comes back
  };
  for (const Case &c : cases) {
    gFieldReports.clear();
    CValueField *f = Text(VALUE_KIND_TEXT, 2, 6, u"old");
    Clear(f);
    Type(f, c.typed);
    EXPECT_TRUE(Key(f, u'\r'));
    bool reported = !gFieldReports.empty() && gFieldReports.back().event == WIDGET_EVENT_ACTIVATE;
    EXPECT_EQ(reported, c.reported) << Narrow(c.typed);
    if (reported) {
      EXPECT_EQ(Narrow(gFieldReports.back().text), Narrow(c.typed));
    }
    EXPECT_EQ(Narrow(Shown(f)), Narrow(c.shown));
  }
}

TEST_F(ValueFieldTest, PlusOnATextFieldWithCommitOnChangeOpensTheEditWithItsTrigger) {
  static UINT64 seen;
  seen = 0;
  // Make is used directly because this test installs its own callback below. The six bytes are two
  // characters and the terminator.
  CValueField *f = Make(VALUE_KIND_TEXT, LimitsItem(0, 8), DATA_ITEM_STRING_LIMITS, u"ab", 6);
  f->SetActivateCallback([](VOID *, INT32 *Event, VOID *) {
    // The extra bit 0x100 tells a callback that ran with no trigger set from one that never ran,
    // which would leave 0. The flags are read inside the callback because they are cleared again
    // by the time Key returns.
    if (*Event == WIDGET_EVENT_ACTIVATE) seen = gEditTriggerFlags | 0x100;
  });
  f->CommitOnChange = 1;
  EXPECT_FALSE(Key(f, u'-'));
  EXPECT_EQ(seen, (UINT64)(EDIT_TRIGGER_MINUS | 0x100));
  EXPECT_EQ(gEditTriggerFlags, 0u);
}

// --- Passwords ---------------------------------------------------------------------------------

TEST_F(ValueFieldTest, APasswordShowsOnlyMasksAndItsOwnerFiltersEachCharacter) {
  // The second word is the id that lets a password field report its text on Enter. The fixture's
  // own node carries another id.
  UINT32 reporting[2] = {1, VALUE_FIELD_PASSWORD_REPORT_ID};
  CValueField *f = Text(VALUE_KIND_PASSWORD, 0, 8, u"", reporting);
  gOwnerRejects = u'x';
  Type(f, u"abxc");
  EXPECT_EQ(Narrow(Shown(f)), "***");
  EXPECT_EQ(Narrow(Edit(f)), "abc");
  // Every typed character went to the owner first, the rejected one too.
  std::string heard;
  for (const Report &r : gFieldReports) {
    // The start of editing is in the list too; choosing by action leaves the typed letters alone.
    if (r.event == ACTION_ALPHA) heard += Narrow(r.text);
  }
  EXPECT_EQ(heard, "abxc");
  // The owner may replace a character.
  gOwnerRejects = 0;
  gOwnerAnswer = u'Z';
  Key(f, u'q');
  EXPECT_EQ(Narrow(Edit(f)), "abcZ");
  // Left set, it would go on replacing each character handed to the owner.
  gOwnerAnswer = 0;
  // Backspace shortens the mask and is reported as action 12.
  EXPECT_TRUE(Key(f, u'\b'));
  EXPECT_EQ(Narrow(Shown(f)), "***");
  EXPECT_EQ(gFieldReports.back().event, ACTION_BACKSPACE);
  // "+" is a character of a password, not a step.
  EXPECT_TRUE(Key(f, u'+'));
  EXPECT_EQ(Narrow(Edit(f)), "abc+");
  gFieldReports.clear();
  Key(f, u'\r');
  ASSERT_FALSE(gFieldReports.empty());
  EXPECT_EQ(gFieldReports.back().event, WIDGET_EVENT_ACTIVATE);
  EXPECT_EQ(Narrow(gFieldReports.back().text), "abc+");
}

TEST_F(ValueFieldTest, OnlyThePasswordNodeWithItsIdReportsItsText) {
  CValueField *f = Text(VALUE_KIND_PASSWORD, 0, 8, u"");
  // The field has the fixture's node here, so Enter sends no activate event.
  Type(f, u"abc\r");
  for (const Report &r : gFieldReports) EXPECT_NE(r.event, WIDGET_EVENT_ACTIVATE);
  // A given value is shown masked too.
  CValueField *g = Text(VALUE_KIND_PASSWORD, 0, 8, u"secret");
  EXPECT_EQ(Narrow(Shown(g)), "******");
}

// --- Look ----------------------------------------------------------------------------------------

TEST_F(ValueFieldTest, TheLookFollowsTheFirstMatchingRow) {
  struct Case {
    const char *what;
    INT32 state, hovered;
    UINT8 focused;
    UINT32 background, text;
    UINT32 outline_index;
  } cases[] = {
      {"disabled", WIDGET_STATE_DISABLED, 1, 1, 0xFF000339, 0xFF000315, 2},
      {"hover and focused", 0, 1, 1, 0xFF000337, 0xFF000316, 4},
      {"hover", 0, 1, 0, 0xFF000337, 0xFF000316, 3},
      {"focused", 0, 0, 1, 0xFF000336, 0xFF000314, 1},
      {"normal", 0, 0, 0, 0xFF000306, 0xFF000305, 0},
  };
  for (const Case &c : cases) {
    CValueField *f = Number(VALUE_KIND_UINT8, 0, 9, 1, kUnsigned, 1);
    f->BackgroundColor = 0xFF000306;
    f->TextColor = 0xFF000305;
    f->FocusedBackgroundColor = 0xFF000336;
    f->FocusedTextColor = 0xFF000314;
    f->HoverBackgroundColor = 0xFF000337;
    f->HoverTextColor = 0xFF000316;
    f->DisabledBackgroundColor = 0xFF000339;
    f->DisabledTextColor = 0xFF000315;
    // Each entry gets its own colour so that a wrong index shows. Borders use entries 0 to 4 and
    // fills the same order from 5 on: a disabled field takes entry 2 for its border and entry 7
    // for its fill.
    for (UINT32 i = 0; i < PROP_STATE_COLOR_COUNT; i++) f->StateColors[i] = 0xFF100000 + i;
    // The states are written straight into the field, which changes nothing on the widgets until
    // RefreshColors applies them.
    f->State = c.state;
    f->Hovered = c.hovered;
    f->Focused = c.focused;
    f->RefreshColors();
    EXPECT_EQ(f->Widget->GetBackgroundColor(), c.background) << c.what;
    EXPECT_EQ(f->Text->Widget->GetForegroundColor(), c.text) << c.what;
    EXPECT_EQ(f->FrameBorderColor, 0xFF100000 + c.outline_index) << c.what;
    EXPECT_EQ(f->FrameFillColor, 0xFF100005 + c.outline_index) << c.what;
  }
}

}  // namespace
}  // namespace toolkit_test
