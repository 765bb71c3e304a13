// The forms driver's own answers: callbacks over the storage of the question they name,
// a handler in its place, configuration strings whose lengths do not fit refused without a
// write, and rebuilt forms that replace only the packages that changed.
#include <cstring>

#include "forms/form_set_changes.h"
#include "forms/ifr_walk.h"
#include "tests/forms_support/forms_fixture.h"
#include "uefi/protocol/hii_database.h"

namespace forms_test {
namespace {

using fwtools::HiiFormsDriver;

enum : uint16_t { kNumber = 0x10, kFan = 0x11, kSecret = 0x12, kDate = 0x13 };

// A number at offset 4 (two bytes), a date at 8 and a password at 16 of the buffer store,
// and the fan target (one byte) of the name/value store.
Bytes DriverForms(bool with_date = true, uint64_t number_max = 1000) {
  return FormSetList([&](IfrBuilder &b) {
    b.Numeric(Q(kNumber, 4, kStoreId, EFI_IFR_FLAG_CALLBACK), EFI_IFR_NUMERIC_SIZE_2, 0, number_max, 1);
    b.Numeric(Q(kFan, kNameFan, kNameValueId, EFI_IFR_FLAG_CALLBACK), EFI_IFR_NUMERIC_SIZE_1, 0, 100, 1);
    b.Password(Q(kSecret, 16, kStoreId, EFI_IFR_FLAG_CALLBACK), 0, 8);
    if (with_date) b.Date(Q(kDate, 8, kStoreId, EFI_IFR_FLAG_CALLBACK), QF_DATE_STORAGE_NORMAL);
  });
}

class FormsDriverTest : public FormsTest {
 protected:
  HiiFormsDriver &Driver() {
    if (drivers.empty()) Publish({DriverForms()});
    return *drivers.back();
  }
  EFI_STATUS Call(EFI_BROWSER_ACTION action, uint16_t question, uint8_t type, EFI_IFR_TYPE_VALUE *value) {
    return Driver().Callback(action, question, type, value);
  }
  // The buffer store as the driver holds it.
  Bytes Store() { return Driver().BufferValue("TestStore"); }

  // A configuration header naming the driver's buffer store (or its name/value store).
  std::u16string Header(bool name_value = false) {
    auto hex = [](const uint8_t *p, size_t n) {
      std::u16string s;
      const char *d = "0123456789abcdef";
      for (size_t i = 0; i < n; i++) {
        s.push_back(char16_t(d[p[i] >> 4]));
        s.push_back(char16_t(d[p[i] & 15]));
      }
      return s;
    };
    EFI_GUID guid = name_value ? kNameValueGuid : kStoreGuid;
    std::u16string h = u"GUID=" + hex((const uint8_t *)&guid, 16);
    if (!name_value) {
      h += u"&NAME=";
      for (char c : std::string("TestStore")) h += u"00" + hex((const uint8_t *)&c, 1);
    }
    EFI_DEVICE_PATH_PROTOCOL *path = nullptr;
    machine->boot_services()->HandleProtocol(Driver().driver_handle(), &gEfiDevicePathProtocolGuid, (void **)&path);
    return h + u"&PATH=" + hex((const uint8_t *)path, 24);
  }

  EFI_STATUS Route(const std::u16string &config) {
    EFI_STRING progress = nullptr;
    return Driver().Route((const CHAR16 *)config.c_str(), &progress);
  }
  EFI_STATUS Extract(const std::u16string &request) {
    EFI_STRING progress = nullptr, results = nullptr;
    EFI_STATUS s = Driver().Extract((const CHAR16 *)request.c_str(), &progress, &results);
    if (results) machine->boot_services()->FreePool(results);
    return s;
  }
};

TEST_F(FormsDriverTest, CallbacksReadAndWriteTheStorageOfTheirQuestion) {
  Bytes store = Store();
  store[4] = 0x34;
  store[5] = 0x12;
  Driver().SetBufferValue("TestStore", store);
  Driver().SetNameValue(u"FanTarget", {40});
  struct Case {
    EFI_BROWSER_ACTION action;
    uint16_t question;
    uint8_t type;
    uint64_t given;
    uint64_t value_after;  // what the driver leaves in the value
  } retrieves[] = {
      {EFI_BROWSER_ACTION_RETRIEVE, kNumber, EFI_IFR_TYPE_NUM_SIZE_16, 0, 0x1234},
      {EFI_BROWSER_ACTION_RETRIEVE, kFan, EFI_IFR_TYPE_NUM_SIZE_8, 0, 40},
      // A question the driver has not: nothing to say, the value stays.
      {EFI_BROWSER_ACTION_RETRIEVE, 0x77, EFI_IFR_TYPE_NUM_SIZE_8, 9, 9},
      // CHANGING only accepts; it stores nothing.
      {EFI_BROWSER_ACTION_CHANGING, kNumber, EFI_IFR_TYPE_NUM_SIZE_16, 500, 500},
  };
  for (const Case &c : retrieves) {
    EFI_IFR_TYPE_VALUE value{};
    value.u64 = c.given;
    EXPECT_EQ(Call(c.action, c.question, c.type, &value), EFI_SUCCESS);
    EXPECT_EQ(value.u64, c.value_after) << c.question;
  }
  EXPECT_EQ(Store()[4], 0x34) << "CHANGING wrote the store";

  // CHANGED is accepted and stores nothing: the browser saves through RouteConfig, and a
  // discard must find the storage as it was.
  Bytes unchanged = Store();
  EFI_IFR_TYPE_VALUE value{};
  value.u16 = 777;
  ASSERT_EQ(Call(EFI_BROWSER_ACTION_CHANGED, kNumber, EFI_IFR_TYPE_NUM_SIZE_16, &value), EFI_SUCCESS);
  EXPECT_EQ(Store(), unchanged) << "CHANGED wrote the store";
  // A driver that acts at once stores the answer itself, as wide as the question.
  HiiFormsDriver::CallbackCall call{EFI_BROWSER_ACTION_CHANGED, kNumber, EFI_IFR_TYPE_NUM_SIZE_16, &value, nullptr};
  ASSERT_TRUE(Driver().StoreAnswer(call));
  value.u8 = 75;
  call = {EFI_BROWSER_ACTION_CHANGED, kFan, EFI_IFR_TYPE_NUM_SIZE_8, &value, nullptr};
  ASSERT_TRUE(Driver().StoreAnswer(call));
  value = {};
  value.date = {2031, 7, 9};
  call = {EFI_BROWSER_ACTION_CHANGED, kDate, EFI_IFR_TYPE_DATE, &value, nullptr};
  ASSERT_TRUE(Driver().StoreAnswer(call));
  Bytes after = Store();
  EXPECT_EQ(after[4] | after[5] << 8, 777);
  EXPECT_EQ(after[6], 0) << "a 2-byte question wrote past its width";
  EXPECT_EQ(Bytes(after.begin() + 8, after.begin() + 12), Bytes({2031 & 0xFF, 2031 >> 8, 7, 9}));
  EXPECT_EQ(Driver().NameValue(u"FanTarget"), Bytes({75}));
  // A password's text is never stored by the driver.
  value = {};
  value.string = kPromptA;
  ASSERT_EQ(Call(EFI_BROWSER_ACTION_CHANGED, kSecret, EFI_IFR_TYPE_STRING, &value), EFI_SUCCESS);
  call = {EFI_BROWSER_ACTION_CHANGED, kSecret, EFI_IFR_TYPE_STRING, &value, nullptr};
  EXPECT_FALSE(Driver().StoreAnswer(call));
  EXPECT_EQ(Store(), after);
  // Defaults are the forms' own.
  EXPECT_EQ(Call(EFI_BROWSER_ACTION_DEFAULT_STANDARD, kNumber, EFI_IFR_TYPE_NUM_SIZE_16, &value), EFI_UNSUPPORTED);
  // Every call is recorded, in order.
  ASSERT_EQ(Driver().callbacks().size(), 7u);
  EXPECT_EQ(Driver().callbacks()[4].action, (EFI_BROWSER_ACTION)EFI_BROWSER_ACTION_CHANGED);
  EXPECT_EQ(Driver().callbacks()[4].number, 777u);
}

TEST_F(FormsDriverTest, HandlerDecidesInPlaceOfTheStorage) {
  size_t seen = 0;
  Driver().SetQuestionHandler(kNumber, [&](HiiFormsDriver &d, const HiiFormsDriver::CallbackCall &call) {
    seen++;
    // Values above 100 are refused; others are doubled and the fan follows.
    if (call.value->u16 > 100) return EFI_UNSUPPORTED;
    call.value->u16 = uint16_t(call.value->u16 * 2);
    if (call.request) *call.request = EFI_BROWSER_ACTION_REQUEST_SUBMIT;
    EFI_STATUS s = d.AnswerFromStorage(call);
    d.StoreAnswer(call);
    d.WriteQuestion(kFan, {uint8_t(call.value->u16)});
    return s;
  });
  EFI_IFR_TYPE_VALUE value{};
  value.u16 = 300;
  EXPECT_EQ(Call(EFI_BROWSER_ACTION_CHANGED, kNumber, EFI_IFR_TYPE_NUM_SIZE_16, &value), EFI_UNSUPPORTED);
  EXPECT_EQ(Store()[4], 0);
  value.u16 = 21;
  EFI_BROWSER_ACTION_REQUEST request = 0;
  EXPECT_EQ(Driver().Callback(EFI_BROWSER_ACTION_CHANGED, kNumber, EFI_IFR_TYPE_NUM_SIZE_16, &value, &request),
            EFI_SUCCESS);
  EXPECT_EQ(value.u16, 42);
  EXPECT_EQ(request, (EFI_BROWSER_ACTION_REQUEST)EFI_BROWSER_ACTION_REQUEST_SUBMIT);
  EXPECT_EQ(Store()[4], 42);
  EXPECT_EQ(Driver().NameValue(u"FanTarget"), Bytes({42}));
  EXPECT_EQ(seen, 2u);
  // Without the handler the default answer is back: accepted, stored only by a save.
  Driver().SetQuestionHandler(kNumber, nullptr);
  value.u16 = 300;
  EXPECT_EQ(Call(EFI_BROWSER_ACTION_CHANGED, kNumber, EFI_IFR_TYPE_NUM_SIZE_16, &value), EFI_SUCCESS);
  EXPECT_EQ(Store()[4], 42);
}

TEST_F(FormsDriverTest, ConfigurationStringsThatDoNotFitAreRefusedWithoutAWrite) {
  Bytes before = Store();
  Bytes fan = Driver().NameValue(u"FanTarget");
  struct Case {
    const char16_t *tail;
    bool name_value;
    EFI_STATUS route, extract;
  } cases[] = {
      // Offsets and widths past the 64-byte store, and sums that wrap.
      {u"&OFFSET=40&WIDTH=1&VALUE=01", false, EFI_INVALID_PARAMETER, EFI_INVALID_PARAMETER},
      {u"&OFFSET=3f&WIDTH=2&VALUE=0101", false, EFI_INVALID_PARAMETER, EFI_INVALID_PARAMETER},
      {u"&OFFSET=ffffffffffffffff&WIDTH=2&VALUE=0101", false, EFI_INVALID_PARAMETER, EFI_INVALID_PARAMETER},
      {u"&OFFSET=0&WIDTH=0&VALUE=", false, EFI_INVALID_PARAMETER, EFI_INVALID_PARAMETER},
      // A value longer than its width, or not hex.
      {u"&OFFSET=0&WIDTH=1&VALUE=1234", false, EFI_INVALID_PARAMETER, EFI_SUCCESS},
      {u"&OFFSET=0&WIDTH=1&VALUE=zz", false, EFI_INVALID_PARAMETER, EFI_SUCCESS},
      // A block cut short: an OFFSET without its WIDTH (and VALUE).
      {u"&OFFSET=0&WIDTH=1&VALUE=01&OFFSET=2", false, EFI_INVALID_PARAMETER, EFI_INVALID_PARAMETER},
      // Name/value: a value wider than the name's question, a name the forms do not have.
      {u"&FanTarget=1ff", true, EFI_INVALID_PARAMETER, EFI_SUCCESS},
      {u"&FanTarget=", true, EFI_INVALID_PARAMETER, EFI_SUCCESS},
      {u"&BootCount=01", true, EFI_NOT_FOUND, EFI_NOT_FOUND},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.tail, c.tail + std::char_traits<char16_t>::length(c.tail)));
    std::u16string header = Header(c.name_value);
    EXPECT_EQ(Route(header + c.tail), c.route);
    // The same blocks as a request: only the OFFSET and WIDTH pairs (or the names).
    std::u16string request = header;
    std::u16string tail = c.tail;
    for (size_t at = 0; at < tail.size();) {
      size_t next = tail.find(u'&', at + 1);
      std::u16string piece = tail.substr(at, next == std::u16string::npos ? std::u16string::npos : next - at);
      if (piece.rfind(u"&VALUE=", 0) != 0) request += c.name_value ? piece.substr(0, piece.find(u'=')) : piece;
      at = next == std::u16string::npos ? tail.size() : next;
    }
    EXPECT_EQ(Extract(request), c.extract);
  }
  EXPECT_EQ(Store(), before);
  EXPECT_EQ(Driver().NameValue(u"FanTarget"), fan);
  // What does fit goes through.
  EXPECT_EQ(Route(Header() + u"&OFFSET=3f&WIDTH=1&VALUE=5A"), EFI_SUCCESS);
  EXPECT_EQ(Store()[63], 0x5A);
  EXPECT_EQ(Route(Header(true) + u"&FanTarget=0063"), EFI_SUCCESS);
  EXPECT_EQ(Driver().NameValue(u"FanTarget"), Bytes({0x63}));
}

// Counts the HII database's notifications of one package type.
struct NotifyCount {
  static inline int removed = 0, added = 0;
  static EFI_STATUS EFIAPI Fn(UINT8, CONST EFI_GUID *, CONST EFI_HII_PACKAGE_HEADER *, EFI_HII_HANDLE,
                              EFI_HII_DATABASE_NOTIFY_TYPE type) {
    (type == EFI_HII_DATABASE_NOTIFY_REMOVE_PACK ? removed : added)++;
    return EFI_SUCCESS;
  }
};

TEST_F(FormsDriverTest, RebuiltFormsReplaceOnlyTheChangedPackages) {
  HiiFormsDriver &driver = Driver();
  EFI_HII_DATABASE_PROTOCOL *db = nullptr;
  ASSERT_EQ(machine->boot_services()->LocateProtocol(&gEfiHiiDatabaseProtocolGuid, nullptr, (void **)&db), EFI_SUCCESS);
  EFI_HANDLE forms = nullptr, strings = nullptr;
  NotifyCount::removed = NotifyCount::added = 0;
  EFI_HII_DATABASE_NOTIFY_TYPE both = EFI_HII_DATABASE_NOTIFY_REMOVE_PACK | EFI_HII_DATABASE_NOTIFY_ADD_PACK;
  ASSERT_EQ(db->RegisterPackageNotify(db, EFI_HII_PACKAGE_FORMS, nullptr, NotifyCount::Fn, both, &forms), EFI_SUCCESS);
  // Rebuilding to the same forms changes nothing.
  ASSERT_EQ(driver.UpdatePackages(0, DriverForms()), EFI_SUCCESS);
  EXPECT_EQ(NotifyCount::removed + NotifyCount::added, 0);
  // Without the date: the forms package is replaced, the strings are not.
  ASSERT_EQ(driver.UpdatePackages(0, DriverForms(false)), EFI_SUCCESS);
  EXPECT_EQ(NotifyCount::removed, 1);
  EXPECT_EQ(NotifyCount::added, 1);
  db->UnregisterPackageNotify(db, forms);
  NotifyCount::removed = NotifyCount::added = 0;
  ASSERT_EQ(db->RegisterPackageNotify(db, EFI_HII_PACKAGE_STRINGS, nullptr, NotifyCount::Fn, both, &strings),
            EFI_SUCCESS);
  ASSERT_EQ(driver.UpdatePackages(0, DriverForms(true)), EFI_SUCCESS);
  EXPECT_EQ(NotifyCount::removed + NotifyCount::added, 0);
  db->UnregisterPackageNotify(db, strings);
  // The driver knows the questions of its forms as they are now.
  ASSERT_EQ(driver.UpdatePackages(0, DriverForms(false)), EFI_SUCCESS);
  EXPECT_FALSE(driver.WriteQuestion(kDate, {1, 2, 3, 4}));
  ASSERT_EQ(driver.UpdatePackages(0, DriverForms(true)), EFI_SUCCESS);
  EXPECT_TRUE(driver.WriteQuestion(kDate, {1, 2, 3, 4}));
  // A list of another GUID, or one not framed as a list, is refused.
  Bytes other = FormSetList([](IfrBuilder &) {}, kFormSetGuid, 1, kOtherFormSetGuid);
  EXPECT_EQ(driver.UpdatePackages(0, other), EFI_INVALID_PARAMETER);
  Bytes cut = DriverForms();
  cut.resize(cut.size() - 4);
  EXPECT_EQ(driver.UpdatePackages(0, cut), EFI_INVALID_PARAMETER);
  EXPECT_EQ(driver.UpdatePackages(5, DriverForms()), EFI_NOT_FOUND);
  // A list of its own comes and goes.
  size_t index = 0;
  ASSERT_EQ(driver.AddPackageList(other, &index), EFI_SUCCESS);
  EXPECT_EQ(index, 1u);
  EXPECT_NE(driver.hii_handles()[1], nullptr);
  ASSERT_EQ(driver.RemovePackageList(1), EFI_SUCCESS);
  EXPECT_EQ(driver.hii_handles()[1], nullptr);
  EXPECT_EQ(driver.RemovePackageList(1), EFI_NOT_FOUND);
  EXPECT_NE(driver.hii_handles()[0], nullptr);
}

// Forms rebuilt with the same controls (a new limit of the number) take their page's slot
// once the setup loop merges them: the page keeps its index.
TEST_F(FormsDriverTest, FormsRebuiltWithTheSameControlsKeepTheirPage) {
  HiiFormsDriver &driver = Driver();
  ASSERT_EQ(ParseAllFormSets(), EFI_SUCCESS);
  UINT32 page = 0, pages = GetPageCount();
  ASSERT_NE(PageOfForm(1, &page), nullptr);
  ASSERT_EQ(driver.UpdatePackages(0, DriverForms(true, 500)), EFI_SUCCESS);
  RunFormEngineLoopStep();
  UINT32 after = 0;
  ASSERT_NE(PageOfForm(1, &after), nullptr);
  EXPECT_EQ(after, page);
  EXPECT_EQ(GetPageCount(), pages);
  CONTROL_INFO *number = ControlOf(kNumber);
  ASSERT_NE(number, nullptr);
  EXPECT_EQ(IfrU16(number->QuestionOp, offsetof(EFI_IFR_NUMERIC, data) + 2), 500) << "the new limit is merged";
}

}  // namespace
}  // namespace forms_test
