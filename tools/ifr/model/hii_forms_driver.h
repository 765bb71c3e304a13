// A driver with HII forms, as the simulated machine runs one: it makes a driver handle with
// a device path of its own, registers its package lists with the HII database under that
// handle and installs EFI_HII_CONFIG_ACCESS_PROTOCOL on it, serving the buffer and
// name/value varstores its forms declare (UEFI 2.x section 35.5). A varstore's bytes live
// in memory or in NVRAM variables of the same GUID and name (each name of a name/value
// varstore a variable of its own). Callbacks are recorded and answered with success.
//
// The driver works only through the system table it is given, like a real driver, so the
// same object serves a test's machine, a package list the simulator was given on its
// command line and the board's platform driver.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tools/hii/package_writer.h"
#include "uefi/ifr.h"
#include "uefi/protocol/hii_config_access.h"
#include "uefi/protocol/hii_string.h"
#include "uefi/uefi.h"

namespace fwtools {

// What a forms package declares, read with bounded walks: its varstores, and for each
// name of a name/value varstore the width of the question that uses it.
struct FormsVarstore {
  enum Kind { Buffer, NameValue, Efi } kind = Buffer;
  uint16_t id = 0;
  EFI_GUID guid{};
  std::string name;  // buffer and EFI varstores
  uint16_t size = 0;
  uint32_t attributes = 0;
  std::map<uint16_t, uint16_t> name_widths;  // name/value: name string id -> width
};

// One question of a forms package: where its value lives.
struct FormsQuestion {
  uint8_t op = 0;             // its opcode
  uint16_t id = 0;
  uint16_t varstore = 0;      // 0: no storage (actions, REFs, the clock's date and time)
  uint16_t info = 0;          // the byte offset of a buffer store, the name string of a name/value one
  uint16_t width = 0;
  uint8_t flags = 0;          // the question header's flags
};

// The questions of a package list's first forms package, in op order; malformed ops end
// the walk.
std::vector<FormsQuestion> ReadFormsQuestions(const Bytes &package_list);

// True when `list` is framed as a package list: a header whose length is the list's size,
// packages that fit, an END package. Otherwise false with what is wrong in *why.
bool CheckPackageListFraming(const Bytes &list, std::string *why);

// The varstores of a package list's forms packages; malformed ops end the walk.
std::vector<FormsVarstore> ReadFormsVarstores(const Bytes &package_list);
// The first forms package of a package list (empty when it has none).
Bytes FirstFormsPackage(const Bytes &package_list);
enum class DefaultClass { Standard, Manufacturing };

// The defaults of one class of a buffer varstore's questions laid into a zeroed image of
// its size: ONE_OF_OPTION and CHECKBOX default flags and DEFAULT ops of the class with
// constants. A question without a manufacturing default takes its standard one there, as
// the setup engine's form model does.
Bytes VarstoreDefaultImage(const Bytes &package_list, const FormsVarstore &store,
                           DefaultClass which = DefaultClass::Standard);

// The standard defaults of each name of a name/value varstore (by the name's string id),
// each as many bytes wide as its question.
std::map<uint16_t, Bytes> NameValueDefaults(const Bytes &package_list, const FormsVarstore &store);

class HiiFormsDriver {
 public:
  enum class Storage { Memory, Nvram };
  struct CallbackRecord {
    EFI_BROWSER_ACTION action;
    EFI_QUESTION_ID question;
    uint8_t type;
    uint64_t number;
  };
  // One callback as a handler sees it. `value` and `request` may be null (the caller's).
  struct CallbackCall {
    EFI_BROWSER_ACTION action;
    EFI_QUESTION_ID question;
    uint8_t type;
    EFI_IFR_TYPE_VALUE *value;
    EFI_BROWSER_ACTION_REQUEST *request;
  };
  // Decides a question's callbacks; its status is the callback's.
  using QuestionHandler = std::function<EFI_STATUS(HiiFormsDriver &driver, const CallbackCall &call)>;

  // `device_guid` names the driver's vendor device path (and so its PATH= in configuration
  // strings). Memory stores start with their standard defaults.
  HiiFormsDriver(EFI_SYSTEM_TABLE *system_table, const EFI_GUID &device_guid, std::vector<Bytes> package_lists,
                 Storage storage);
  ~HiiFormsDriver();
  HiiFormsDriver(const HiiFormsDriver &) = delete;
  HiiFormsDriver &operator=(const HiiFormsDriver &) = delete;

  // Installs the device path and configuration access on a new handle, then registers the
  // package lists. False with a message when a step fails.
  bool Install(std::string *error);
  // Removes the package lists from the HII database and uninstalls the protocols.
  void Uninstall();

  // The handler that answers the question's callbacks from now on (an empty one: the
  // storage answer again).
  void SetQuestionHandler(EFI_QUESTION_ID question, QuestionHandler handler);
  // The answer of a question without handler (a handler may give it and do more): RETRIEVE
  // gives the stored value, every change is accepted and left to the browser's save.
  EFI_STATUS AnswerFromStorage(const CallbackCall &call);
  // Stores the value of a CHANGING or CHANGED call at once (a driver that acts on the
  // change); false when the question has no storage here, is a password or does not fit.
  bool StoreAnswer(const CallbackCall &call);

  // A question's value bytes as its varstore holds them now; false when the driver has no
  // such question or does not keep its storage.
  bool ReadQuestion(EFI_QUESTION_ID question, Bytes *value) const;
  // Writes a question's value (as wide as the question; shorter is zero-extended).
  bool WriteQuestion(EFI_QUESTION_ID question, const Bytes &value);

  // Rebuilds the forms of one of the driver's package lists (its index in the lists given
  // at construction, or returned by AddPackageList): the packages of `list` that differ
  // from those registered go to the HII database's UpdatePackageList, which replaces the
  // registered packages of their kind. EFI_INVALID_PARAMETER for a list that is not
  // framed as a package list or has another GUID.
  EFI_STATUS UpdatePackages(size_t index, const Bytes &list);
  // Registers another package list under the driver's handle; its index in *index.
  EFI_STATUS AddPackageList(const Bytes &list, size_t *index);
  // Removes one of the driver's package lists from the HII database (its index stays taken).
  EFI_STATUS RemovePackageList(size_t index);
  // The package list registered at `index` (empty once removed).
  const Bytes &package_list(size_t index) const;
  size_t package_list_count() const { return package_lists_.size(); }

  EFI_HANDLE driver_handle() const { return handle_; }
  const std::vector<EFI_HII_HANDLE> &hii_handles() const { return hii_handles_; }
  const std::vector<CallbackRecord> &callbacks() const { return callbacks_; }
  size_t extract_calls() const { return extract_calls_; }
  size_t route_calls() const { return route_calls_; }
  const std::vector<std::u16string> &routed() const { return routed_; }

  // The bytes a varstore holds now (memory or NVRAM); empty when it has none.
  Bytes BufferValue(const std::string &name) const;
  Bytes NameValue(const std::u16string &name) const;
  void SetBufferValue(const std::string &name, const Bytes &bytes);
  void SetNameValue(const std::u16string &name, const Bytes &bytes);

  // EFIAPI entry points reach the object through this.
  struct Instance {
    EFI_HII_CONFIG_ACCESS_PROTOCOL protocol;
    HiiFormsDriver *owner;
  };

  EFI_STATUS Extract(const CHAR16 *request, EFI_STRING *progress, EFI_STRING *results);
  EFI_STATUS Route(const CHAR16 *configuration, EFI_STRING *progress);
  EFI_STATUS Callback(EFI_BROWSER_ACTION action, EFI_QUESTION_ID question, uint8_t type, EFI_IFR_TYPE_VALUE *value,
                      EFI_BROWSER_ACTION_REQUEST *request = nullptr);

 private:
  struct Store {
    FormsVarstore decl;
    std::vector<std::pair<size_t, uint16_t>> ids;   // (package list, varstore id) that name it
    Bytes memory;                                   // buffer varstores in memory
    std::map<std::u16string, Bytes> names;          // name/value varstores in memory
    std::map<std::u16string, uint16_t> name_width;  // name/value: width by name
    std::map<uint16_t, std::u16string> name_of;     // name/value: name by string id
  };
  // Where a question of one of the lists keeps its value.
  struct QuestionPlace {
    size_t list = 0;
    FormsQuestion question;
  };
  Store *FindStore(const EFI_GUID &guid, const std::u16string *name);
  Store *StoreOf(size_t list, uint16_t varstore);
  const Store *StoreOf(size_t list, uint16_t varstore) const;
  const QuestionPlace *FindQuestion(EFI_QUESTION_ID question) const;
  bool ReadStore(const Store &s, const std::u16string *name, Bytes *out) const;
  bool WriteStore(Store &s, const std::u16string *name, const Bytes &bytes);
  // Adds the varstores and questions of one list (its stores start with their defaults
  // when they are new and kept in memory).
  void LearnList(size_t index);
  void ForgetQuestionsOf(size_t index);
  void LearnNames();
  // The HII string protocol and the handle of the package list a question belongs to (null
  // when the list is gone or the protocol missing).
  EFI_HII_STRING_PROTOCOL *StringsOfList(const QuestionPlace &q, EFI_HII_HANDLE *handle) const;
  bool ValueToBytes(const QuestionPlace &q, uint8_t type, const EFI_IFR_TYPE_VALUE *value, Bytes *out) const;
  bool BytesToValue(const QuestionPlace &q, uint8_t type, const Bytes &bytes, EFI_IFR_TYPE_VALUE *value);
  EFI_STRING PoolString(const std::u16string &text);

  EFI_SYSTEM_TABLE *st_;
  EFI_GUID device_guid_;
  std::vector<Bytes> package_lists_;
  Storage storage_;
  std::vector<Store> stores_;
  Bytes device_path_;
  Instance instance_{};
  EFI_HANDLE handle_ = nullptr;
  std::vector<EFI_HII_HANDLE> hii_handles_;  // by list index; null: not registered
  std::vector<QuestionPlace> questions_;
  std::map<EFI_QUESTION_ID, QuestionHandler> handlers_;
  std::vector<CallbackRecord> callbacks_;
  std::vector<std::u16string> routed_;
  size_t extract_calls_ = 0;
  size_t route_calls_ = 0;
};

}  // namespace fwtools
