// LoadImage, StartImage, Exit and UnloadImage as the driver and the boot manager use them:
// loading from a buffer and from a firmware-volume file, what the loaded image reports,
// native images running in-process (Exit unwinding back to StartImage, nested starts),
// foreign images ending the boot, scripted load failures and path resolvers.
#include <cstring>

#include "platform/host/device_path_text.h"
#include "tests/host_fv/fv_fixture.h"
#include "tools/fv/guid_text.h"

using namespace fvtest;

namespace {

const EFI_GUID kVendorDevice = {
    0x9D1C4E7A, 0x3B62, 0x4F0D, {0x81, 0x5A, 0x2E, 0x7C, 0x90, 0x14, 0x6B, 0x3F}};

// What the native test images saw.
struct Probe {
  int calls = 0;
  EFI_HANDLE handle = nullptr;
  EFI_SYSTEM_TABLE *st = nullptr;
  EFI_STATUS result = EFI_SUCCESS;
  EFI_HANDLE exit_as = nullptr;  // ExitingEntry exits with this handle when set
  // Stays EFI_SUCCESS when Exit unwinds as it should, because the line that sets it is reached
  // only if Exit returns.
  EFI_STATUS exit_refusal = EFI_SUCCESS;
  Bytes inner_image;  // NestingEntry loads and starts this
  EFI_STATUS inner_status = EFI_SUCCESS;
  int unload_calls = 0;
};
// Image entry points are plain functions with no context argument, so the tests steer them and
// read their results through this one global. ImageTest::SetUp resets it, which keeps one test's
// settings out of the next.
Probe g_probe;

// Returns whatever status the test put in g_probe.result before the start, so one entry serves for
// both succeeding and failing images.
EFI_STATUS EFIAPI ReturningEntry(EFI_HANDLE image, EFI_SYSTEM_TABLE *st) {
  g_probe.calls++;
  g_probe.handle = image;
  g_probe.st = st;
  return g_probe.result;
}

// Exits from deep inside with a status and pool-allocated exit data.
EFI_STATUS EFIAPI ExitingEntry(EFI_HANDLE image, EFI_SYSTEM_TABLE *st) {
  g_probe.calls++;
  CHAR16 *data = nullptr;
  // "Gone" and its terminator are 5 units, hence the 10 bytes here, in the copy and in the Exit
  // call.
  st->BootServices->AllocatePool(EfiBootServicesData, 10, reinterpret_cast<void **>(&data));
  memcpy(data, u"Gone", 10);
  EFI_STATUS s =
      st->BootServices->Exit(g_probe.exit_as ? g_probe.exit_as : image, EFI_ABORTED, 10, data);
  // Reached only when Exit refused.
  g_probe.exit_refusal = s;
  // A refused Exit does not take over the exit data, so the image frees it. When Exit succeeds,
  // the caller of StartImage owns it.
  st->BootServices->FreePool(data);
  // Differs from the EFI_ABORTED given to Exit, so the test can tell from the status of StartImage
  // which way the image ended.
  return EFI_DEVICE_ERROR;
}

// Loads and starts another native image from inside its own entry.
EFI_STATUS EFIAPI NestingEntry(EFI_HANDLE image, EFI_SYSTEM_TABLE *st) {
  g_probe.calls++;
  EFI_HANDLE inner = nullptr;
  // The running image is the parent of the inner one, and with no device path the buffer is the
  // only source.
  EFI_STATUS s = st->BootServices->LoadImage(FALSE, image, nullptr, g_probe.inner_image.data(),
                                             g_probe.inner_image.size(), &inner);
  if (EFI_ERROR(s)) return s;
  // The inner status goes to the probe and is not returned, so the outer image succeeds whatever
  // happens inside it.
  g_probe.inner_status = st->BootServices->StartImage(inner, nullptr, nullptr);
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI UnloadFunction(EFI_HANDLE image) {
  g_probe.unload_calls++;
  return EFI_SUCCESS;
}

// A driver that stays resident and can be unloaded.
EFI_STATUS EFIAPI UnloadableEntry(EFI_HANDLE image, EFI_SYSTEM_TABLE *st) {
  EFI_LOADED_IMAGE_PROTOCOL *li = nullptr;
  st->BootServices->HandleProtocol(image, &gEfiLoadedImageProtocolGuid,
                                   reinterpret_cast<void **>(&li));
  // An image opts in to being unloaded after its start by setting this field in its own
  // loaded-image protocol. Without it UnloadImage answers EFI_UNSUPPORTED.
  li->Unload = UnloadFunction;
  return EFI_SUCCESS;
}

// The name decides how the image starts: one registered in ImageTest::SetUp runs in-process, while
// "bootx64", which is not registered, counts as foreign. The default subsystem is a driver, which
// matters because a driver that succeeds stays loaded and an application does not.
Bytes Image(const std::string &name,
            uint16_t subsystem = EFI_IMAGE_SUBSYSTEM_EFI_BOOT_SERVICE_DRIVER) {
  return fwtools::BuildPe32Image({name, subsystem});
}

// Skips the record's own four header bytes, since DevicePathNode writes the header. Callers can
// therefore leave it as {}.
template <typename T>
Bytes Node(uint8_t type, uint8_t sub, const T &record) {
  return host::DevicePathNode(type, sub, reinterpret_cast<const uint8_t *>(&record) + 4,
                              sizeof(T) - 4);
}

// Stores the name as 16-bit units, low byte first, with a terminator, which is the form a
// file-path node holds.
Bytes FilePathNode(const std::u16string &name) {
  Bytes data;
  for (char16_t c : name) data.push_back((uint8_t)c), data.push_back((uint8_t)(c >> 8));
  data.push_back(0), data.push_back(0);
  return host::DevicePathNode(MEDIA_DEVICE_PATH, MEDIA_FILEPATH_DP, data.data(), data.size());
}

// Closes the list with an End node. Without it, code that walks the path from a bare pointer would
// not know where to stop.
Bytes Join(std::initializer_list<Bytes> nodes) {
  Bytes out;
  for (const Bytes &n : nodes) out.insert(out.end(), n.begin(), n.end());
  Bytes end = host::DevicePathEnd();
  out.insert(out.end(), end.begin(), end.end());
  return out;
}

// Names the volume first and the file in it second. A load through this path finds a file only
// when a volume with kVolumeName has been published.
Bytes FvFilePath(const EFI_GUID &file) {
  MEDIA_FW_VOL_DEVICE_PATH fv{{}, kVolumeName};
  MEDIA_FW_VOL_FILEPATH_DEVICE_PATH ff{{}, file};
  return Join({Node(MEDIA_DEVICE_PATH, MEDIA_PIWG_FW_VOL_DP, fv),
               Node(MEDIA_DEVICE_PATH, MEDIA_PIWG_FW_FILE_DP, ff)});
}

// The path of an operating-system loader on a SATA disk.
Bytes DiskLoaderPath(const std::u16string &file = u"\\EFI\\BOOT\\BOOTX64.EFI") {
  ACPI_HID_DEVICE_PATH root{{}, EISA_PNP_ID(0x0A03), 0};
  PCI_DEVICE_PATH pci{{}, 2, 0x1F};
  SATA_DEVICE_PATH sata{{}, 0, 0xFFFF, 0};
  return Join({Node(ACPI_DEVICE_PATH, ACPI_DP, root), Node(HARDWARE_DEVICE_PATH, HW_PCI_DP, pci),
               Node(MESSAGING_DEVICE_PATH, MSG_SATA_DP, sata), FilePathNode(file)});
}

// Only reinterprets the vector's bytes, so the vector must outlive every use of the pointer. The
// non-const reference keeps temporaries from being passed.
EFI_DEVICE_PATH_PROTOCOL *Dp(Bytes &b) {
  return reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL *>(b.data());
}

class ImageTest : public VolumeTest {
 protected:
  void SetUp() override {
    VolumeTest::SetUp();
    g_probe = Probe{};
    // These names must match the ones given to Image(), or the image would be treated as foreign
    // and its start would end the boot.
    host::RegisterNativeImage("TestReturning", ReturningEntry);
    host::RegisterNativeImage("TestExiting", ExitingEntry);
    host::RegisterNativeImage("TestNesting", NestingEntry);
    host::RegisterNativeImage("TestUnloadable", UnloadableEntry);
    host::RegisterNativeImage("FvTestDriver", ReturningEntry);
    host::RegisterNativeImage("FvTestApp", ReturningEntry);
    // LoadImage accepts only an image as parent, and the firmware's own handle is the one that
    // exists before any test loads something.
    parent = machine->firmware_image_handle();
  }

  EFI_STATUS LoadBuffer(const Bytes &image, EFI_HANDLE *handle,
                        EFI_DEVICE_PATH_PROTOCOL *path = nullptr) {
    // The copy is gone when this returns, so whatever a test later reads or starts must come from
    // memory that LoadImage filled for itself.
    Bytes copy = image;
    return bs->LoadImage(FALSE, parent, path, copy.data(), copy.size(), handle);
  }

  // Returns null when the handle no longer carries the protocol, which is how the tests ask
  // whether an image is still loaded.
  EFI_LOADED_IMAGE_PROTOCOL *Loaded(EFI_HANDLE handle) {
    void *li = nullptr;
    if (EFI_ERROR(bs->HandleProtocol(handle, &gEfiLoadedImageProtocolGuid, &li))) return nullptr;
    return static_cast<EFI_LOADED_IMAGE_PROTOCOL *>(li);
  }

  EFI_HANDLE parent = nullptr;
};

}  // namespace

TEST_F(ImageTest, LoadFromABufferCopiesTheImageAndDescribesIt) {
  EFI_HANDLE image = nullptr;
  ASSERT_EQ(LoadBuffer(Image("TestReturning"), &image), EFI_SUCCESS);
  EFI_LOADED_IMAGE_PROTOCOL *li = Loaded(image);
  ASSERT_NE(li, nullptr);
  EXPECT_EQ(li->Revision, (UINT32)EFI_LOADED_IMAGE_PROTOCOL_REVISION);
  EXPECT_EQ(li->ParentHandle, parent);
  EXPECT_EQ(li->SystemTable, machine->system_table());
  // No device path was passed, so there is neither a device nor a file to report.
  EXPECT_EQ(li->DeviceHandle, nullptr);
  EXPECT_EQ(li->FilePath, nullptr);
  EXPECT_EQ(li->ImageSize, 0x4000u);
  EXPECT_EQ(li->ImageCodeType, EfiBootServicesCode);
  EXPECT_EQ(li->ImageDataType, EfiBootServicesData);
  ASSERT_NE(li->ImageBase, nullptr);
  EXPECT_EQ((uintptr_t)li->ImageBase % EFI_PAGE_SIZE, 0u);
  // Headers and sections sit at their RVAs: the entry code at 0x1000.
  const uint8_t *base = static_cast<const uint8_t *>(li->ImageBase);
  EXPECT_EQ(base[0], 'M');
  const uint8_t entry_code[] = {0x48, 0xB8, 0x03, 0, 0, 0, 0, 0, 0, 0x80, 0xC3};
  EXPECT_EQ(memcmp(base + 0x1000, entry_code, sizeof(entry_code)), 0);

  EFI_HANDLE app = nullptr;
  ASSERT_EQ(LoadBuffer(Image("TestReturning", EFI_IMAGE_SUBSYSTEM_EFI_APPLICATION), &app),
            EFI_SUCCESS);
  // The subsystem picks the memory type: the driver above got boot-services code, an application
  // gets loader code.
  EXPECT_EQ(Loaded(app)->ImageCodeType, EfiLoaderCode);
}

TEST_F(ImageTest, LoadFromAVolumeFileGivesTheVolumeAndTheFileNode) {
  ASSERT_NE(Publish(fwtools::BuildVolume(StandardVolume())), nullptr);
  Bytes path = FvFilePath(kDriverFile);
  EFI_HANDLE image = nullptr;
  // With no source buffer, the path alone has to lead to the file in the volume published above.
  ASSERT_EQ(bs->LoadImage(TRUE, parent, Dp(path), nullptr, 0, &image), EFI_SUCCESS);
  EFI_LOADED_IMAGE_PROTOCOL *li = Loaded(image);
  ASSERT_NE(li, nullptr);
  EXPECT_EQ(li->DeviceHandle, handle);
  // FilePath holds only what remains after the volume, which DeviceHandle already identifies. The
  // complete path is kept under the separate protocol read below.
  EXPECT_EQ(host::DevicePathText(li->FilePath), "FvFile(" + fwtools::GuidText(kDriverFile) + ")");
  // The engine reads its own file's GUID right after the node's 4-byte header.
  EXPECT_EQ(memcmp(reinterpret_cast<uint8_t *>(li->FilePath) + 4, &kDriverFile, 16), 0);
  void *full = nullptr;
  ASSERT_EQ(bs->HandleProtocol(image, &gEfiLoadedImageDevicePathProtocolGuid, &full), EFI_SUCCESS);
  EXPECT_EQ(host::DevicePathText(full), host::DevicePathText(path.data()));

  ASSERT_EQ(bs->StartImage(image, nullptr, nullptr), EFI_SUCCESS);
  EXPECT_EQ(g_probe.handle, image);
  EXPECT_EQ(g_probe.st, machine->system_table());

  struct Case {
    const char *what;
    EFI_GUID file;
    EFI_STATUS status;
  } failures[] = {
      {"no such file", kOtherData, EFI_NOT_FOUND},
      {"a file without a PE32 section", kRawFile, EFI_NOT_FOUND},
  };
  for (const Case &c : failures) {
    Bytes p = FvFilePath(c.file);
    // Starts as a value that is not null, so the null expected after a failed load must have been
    // written by LoadImage.
    EFI_HANDLE h = reinterpret_cast<EFI_HANDLE>(1);
    EXPECT_EQ(bs->LoadImage(FALSE, parent, Dp(p), nullptr, 0, &h), c.status) << c.what;
    EXPECT_EQ(h, nullptr) << c.what;
  }
}

TEST_F(ImageTest, LoadRefusesBadImagesAndBadCalls) {
  Bytes corrupt = Image("TestReturning");
  // Breaks the leading "MZ" signature, so the buffer no longer passes as a PE image.
  corrupt[0] = 'X';
  Bytes ia32 = fwtools::BuildPe32Image(
      {"TestReturning", EFI_IMAGE_SUBSYSTEM_EFI_BOOT_SERVICE_DRIVER, 0x014C});
  Bytes rom = Image("TestReturning", EFI_IMAGE_SUBSYSTEM_EFI_ROM);
  EFI_HANDLE h;
  struct Case {
    const char *what;
    const Bytes *image;
    EFI_STATUS status;
  } cases[] = {
      {"not a PE image", &corrupt, EFI_LOAD_ERROR},
      {"another machine", &ia32, EFI_UNSUPPORTED},
      {"another subsystem", &rom, EFI_UNSUPPORTED},
  };
  for (const Case &c : cases) EXPECT_EQ(LoadBuffer(*c.image, &h), c.status) << c.what;
  Bytes good = Image("TestReturning");
  // The three calls cover a missing place for the handle, a parent handle that is not an image,
  // and a load with neither a buffer nor a path.
  EXPECT_EQ(bs->LoadImage(FALSE, parent, nullptr, good.data(), good.size(), nullptr),
            EFI_INVALID_PARAMETER);
  EXPECT_EQ(bs->LoadImage(FALSE, handle, nullptr, good.data(), good.size(), &h),
            EFI_INVALID_PARAMETER)
      << "a parent that is not an image";
  EXPECT_EQ(bs->LoadImage(FALSE, parent, nullptr, nullptr, 0, &h), EFI_NOT_FOUND);
  // None of the refused loads may leave an image behind.
  EXPECT_EQ(machine->images.count(), 0u);
}

TEST_F(ImageTest, ScriptedLoadFailuresAndTheKeptSecurityViolationHandle) {
  Bytes image = Image("bootx64", EFI_IMAGE_SUBSYSTEM_EFI_APPLICATION);
  struct Case {
    const char16_t *file;
    EFI_STATUS status;
    bool handle_kept;
  } cases[] = {{u"\\EFI\\MISSING.EFI", EFI_NOT_FOUND, false},
               {u"\\EFI\\DENIED.EFI", EFI_ACCESS_DENIED, false},
               {u"\\EFI\\UNSIGNED.EFI", EFI_SECURITY_VIOLATION, true}};
  for (const Case &c : cases) {
    Bytes path = DiskLoaderPath(c.file);
    // Failures are keyed by the text of the full device path. All three are set before the first
    // load, so each load must pick out the one for its own path.
    machine->images.SetLoadFailure(host::DevicePathText(path.data()), c.status);
  }
  for (const Case &c : cases) {
    Bytes path = DiskLoaderPath(c.file);
    EFI_HANDLE h = nullptr;
    EXPECT_EQ(LoadBuffer(image, &h, Dp(path)), c.status);
    EXPECT_EQ(h != nullptr, c.handle_kept) << EfiStatusName(c.status);
    // Only EFI_SECURITY_VIOLATION keeps the handle, so a caller can decide about the image
    // afterwards. Starting it is refused without recording a launch, and the caller has to unload
    // it, or the final count would not be 0.
    if (!c.handle_kept) continue;
    ASSERT_NE(Loaded(h), nullptr) << "the handle carries a valid loaded image";
    EXPECT_EQ(bs->StartImage(h, nullptr, nullptr), EFI_SECURITY_VIOLATION);
    EXPECT_TRUE(machine->images.launches().empty());
    EXPECT_EQ(bs->UnloadImage(h), EFI_SUCCESS);
    EXPECT_EQ(Loaded(h), nullptr);
  }
  EXPECT_EQ(machine->images.count(), 0u);
}

TEST_F(ImageTest, NativeStartRunsTheEntryAndReturnsItsStatus) {
  EFI_HANDLE image = nullptr;
  ASSERT_EQ(LoadBuffer(Image("TestReturning"), &image), EFI_SUCCESS);
  g_probe.result = EFI_SUCCESS;
  EXPECT_EQ(bs->StartImage(image, nullptr, nullptr), EFI_SUCCESS);
  EXPECT_EQ(g_probe.calls, 1);
  EXPECT_NE(Loaded(image), nullptr) << "a driver that succeeded stays loaded";
  // The image is still loaded but has had its one start, so a second is a bad parameter and does
  // not run the entry again.
  EXPECT_EQ(bs->StartImage(image, nullptr, nullptr), EFI_INVALID_PARAMETER) << "started twice";

  // A driver that fails is unloaded; so is an application whatever it returns.
  EFI_HANDLE failing = nullptr, app = nullptr;
  ASSERT_EQ(LoadBuffer(Image("TestReturning"), &failing), EFI_SUCCESS);
  // Set before the start because the entry reads it while it runs.
  g_probe.result = EFI_DEVICE_ERROR;
  EXPECT_EQ(bs->StartImage(failing, nullptr, nullptr), EFI_DEVICE_ERROR);
  EXPECT_EQ(Loaded(failing), nullptr);
  ASSERT_EQ(LoadBuffer(Image("TestReturning", EFI_IMAGE_SUBSYSTEM_EFI_APPLICATION), &app),
            EFI_SUCCESS);
  g_probe.result = EFI_SUCCESS;
  EXPECT_EQ(bs->StartImage(app, nullptr, nullptr), EFI_SUCCESS);
  EXPECT_EQ(Loaded(app), nullptr);
}

TEST_F(ImageTest, ExitUnwindsToStartImageWithStatusAndData) {
  EFI_HANDLE image = nullptr;
  ASSERT_EQ(LoadBuffer(Image("TestExiting"), &image), EFI_SUCCESS);
  UINTN size = 0;
  CHAR16 *data = nullptr;
  // Exit does not return to the entry: control goes from inside ExitingEntry straight back to this
  // call, which passes on the status, the size and the data given to Exit.
  EXPECT_EQ(bs->StartImage(image, &size, &data), EFI_ABORTED);
  EXPECT_EQ(g_probe.exit_refusal, EFI_SUCCESS) << "Exit did not return into the image";
  ASSERT_EQ(size, 10u);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(std::u16string(data), u"Gone");
  EXPECT_EQ(bs->FreePool(data), EFI_SUCCESS) << "exit data is pool memory for the caller";
  EXPECT_EQ(Loaded(image), nullptr) << "exited with an error: unloaded";

  // Exit for an image that is not the one running is refused and returns to the caller.
  EFI_HANDLE other = nullptr, second = nullptr;
  ASSERT_EQ(LoadBuffer(Image("TestReturning"), &other), EFI_SUCCESS);
  ASSERT_EQ(bs->StartImage(other, nullptr, nullptr), EFI_SUCCESS);
  ASSERT_EQ(LoadBuffer(Image("TestExiting"), &second), EFI_SUCCESS);
  // "other" has started and returned, so it is loaded but not running. Exit in its name is
  // refused, ExitingEntry goes on to its last line, and its EFI_DEVICE_ERROR is what StartImage
  // gives.
  g_probe.exit_as = other;
  EXPECT_EQ(bs->StartImage(second, nullptr, nullptr), EFI_DEVICE_ERROR);
  EXPECT_EQ(g_probe.exit_refusal, EFI_INVALID_PARAMETER);

  // Exit of an image that was loaded but never started unloads it.
  EFI_HANDLE idle = nullptr;
  ASSERT_EQ(LoadBuffer(Image("TestReturning"), &idle), EFI_SUCCESS);
  // There is no start to unwind to, so here Exit returns to its caller like an ordinary function.
  EXPECT_EQ(bs->Exit(idle, EFI_SUCCESS, 0, nullptr), EFI_SUCCESS);
  EXPECT_EQ(Loaded(idle), nullptr);
}

TEST_F(ImageTest, AStartedImageMayStartAnotherInside) {
  g_probe.inner_image = Image("TestExiting");
  EFI_HANDLE outer = nullptr;
  ASSERT_EQ(LoadBuffer(Image("TestNesting"), &outer), EFI_SUCCESS);
  EXPECT_EQ(bs->StartImage(outer, nullptr, nullptr), EFI_SUCCESS);
  // One call for the outer entry and one for the inner. The outer image continues after its nested
  // StartImage, so the unwinding has to stop at the innermost start.
  EXPECT_EQ(g_probe.calls, 2);
  EXPECT_EQ(g_probe.inner_status, EFI_ABORTED) << "the inner Exit ended only the inner start";
  EXPECT_NE(Loaded(outer), nullptr);
}

TEST_F(ImageTest, UnloadCallsTheImagesUnloadFunctionOrRefuses) {
  // Taken before any load, so the comparison at the end counts only what this test leaves
  // allocated.
  size_t before = machine->pool.Outstanding().size();
  EFI_HANDLE plain = nullptr, unloadable = nullptr, idle = nullptr;
  ASSERT_EQ(LoadBuffer(Image("TestReturning"), &plain), EFI_SUCCESS);
  ASSERT_EQ(bs->StartImage(plain, nullptr, nullptr), EFI_SUCCESS);
  EXPECT_EQ(bs->UnloadImage(plain), EFI_UNSUPPORTED) << "started, without an Unload function";
  EXPECT_NE(Loaded(plain), nullptr);

  ASSERT_EQ(LoadBuffer(Image("TestUnloadable"), &unloadable), EFI_SUCCESS);
  ASSERT_EQ(bs->StartImage(unloadable, nullptr, nullptr), EFI_SUCCESS);
  EXPECT_EQ(bs->UnloadImage(unloadable), EFI_SUCCESS);
  EXPECT_EQ(g_probe.unload_calls, 1);
  EXPECT_EQ(Loaded(unloadable), nullptr);

  ASSERT_EQ(LoadBuffer(Image("TestReturning"), &idle), EFI_SUCCESS);
  EXPECT_EQ(bs->UnloadImage(idle), EFI_SUCCESS) << "never started: simply freed";
  // The first unload removed the image, so the old handle no longer names one.
  EXPECT_EQ(bs->UnloadImage(idle), EFI_INVALID_PARAMETER);
  // Three images were loaded. "unloadable" and "idle" gave their memory back, and "plain" stays
  // because it could not be unloaded.
  EXPECT_EQ(machine->pool.Outstanding().size(), before + 1)
      << "only the resident driver's pages remain";
  EXPECT_TRUE(machine->images.IsImageMemory(Loaded(plain)->ImageBase));
  EXPECT_FALSE(machine->images.IsImageMemory(&before));
}

TEST_F(ImageTest, AForeignImageIsRecordedAndEndsTheBoot) {
  Bytes path = DiskLoaderPath();
  EFI_HANDLE image = nullptr;
  ASSERT_EQ(LoadBuffer(Image("bootx64", EFI_IMAGE_SUBSYSTEM_EFI_APPLICATION), &image, Dp(path)),
            EFI_SUCCESS);
  EFI_LOADED_IMAGE_PROTOCOL *li = Loaded(image);
  ASSERT_NE(li, nullptr);
  std::u16string options = u"quiet splash";
  // The protocol holds a bare pointer to the local string, which therefore has to live past the
  // start. The size is in bytes with the terminator: 12 characters and a zero make 26.
  li->LoadOptions = options.data();
  li->LoadOptionsSize = (UINT32)((options.size() + 1) * 2);
  const std::string text =
      "PciRoot(0x0)/Pci(0x1F,0x2)/Sata(0x0,0xFFFF,0x0)/\\EFI\\BOOT\\BOOTX64.EFI";
  // The end of the boot arrives as an exception that unwinds out of StartImage. Reaching the line
  // after the call means that the start returned, which is a failure here.
  try {
    bs->StartImage(image, nullptr, nullptr);
    FAIL() << "the start of an operating-system loader returned";
  } catch (const host::BootEnded &e) {
    EXPECT_EQ(e.end.kind, host::BootEnd::Booted);
    EXPECT_EQ(e.end.detail, text);
  }
  // The launch is recorded before the exception leaves StartImage, so it can be read afterwards.
  // It keeps the options twice: as the raw 26 bytes and as text without the terminator.
  ASSERT_EQ(machine->images.launches().size(), 1u);
  const host::Images::Launch &launch = machine->images.launches()[0];
  EXPECT_EQ(launch.device_path, text);
  EXPECT_EQ(launch.load_options_text, options);
  EXPECT_EQ(launch.load_options.size(), li->LoadOptionsSize);
  EXPECT_EQ(launch.name, "bootx64");
}

TEST_F(ImageTest, AScriptedForeignStartReturnsItsStatus) {
  // The scripted outcome makes the start return a status where a foreign image would otherwise end
  // the boot. The launch is still recorded, and the application is unloaded like a native one.
  machine->images.SetOutcome("BOOTX64", {host::Images::Outcome::Return, EFI_NOT_FOUND});
  Bytes path = DiskLoaderPath();
  EFI_HANDLE image = nullptr;
  ASSERT_EQ(LoadBuffer(Image("bootx64", EFI_IMAGE_SUBSYSTEM_EFI_APPLICATION), &image, Dp(path)),
            EFI_SUCCESS);
  EXPECT_EQ(bs->StartImage(image, nullptr, nullptr), EFI_NOT_FOUND);
  EXPECT_EQ(machine->images.launches().size(), 1u);
  EXPECT_EQ(Loaded(image), nullptr) << "the application was unloaded when it returned";
}

TEST_F(ImageTest, PathResolversLoadWhatTheVolumesDoNot) {
  // A device carrying a vendor path, and a resolver that reads files below it.
  VENDOR_DEVICE_PATH vendor{{}, kVendorDevice};
  Bytes device_path = Join({Node(HARDWARE_DEVICE_PATH, HW_VENDOR_DP, vendor)});
  EFI_HANDLE device = nullptr;
  // The protocol database keeps the interface pointer and does not copy the path, so device_path
  // has to stay alive as long as the handle is used.
  ASSERT_EQ(bs->InstallProtocolInterface(&device, &gEfiDevicePathProtocolGuid, EFI_NATIVE_INTERFACE,
                                         device_path.data()),
            EFI_SUCCESS);
  int asked = 0;
  BOOLEAN policy_seen = FALSE;
  machine->images.AddPathResolver([&](BOOLEAN boot_policy, const EFI_DEVICE_PATH_PROTOCOL *path,
                                      size_t size, host::Images::ResolvedFile *file) -> EFI_STATUS {
    asked++;
    policy_seen = boot_policy;
    std::string text = host::DevicePathText(path, size);
    // The two refusals differ: EFI_UNSUPPORTED says that the path belongs to someone else,
    // EFI_NOT_FOUND that the device is this resolver's but has no such file.
    if (text.find("VenHw(") != 0) return EFI_UNSUPPORTED;
    if (text.find("\\app.efi") == std::string::npos) return EFI_NOT_FOUND;
    file->bytes = Image("TestReturning", EFI_IMAGE_SUBSYSTEM_EFI_APPLICATION);
    file->device = device;
    // Only the part below the device goes here. It becomes FilePath in the loaded image, next to
    // the device handle set above.
    file->file_path = Join({FilePathNode(u"\\app.efi")});
    file->name = "app.efi";
    return EFI_SUCCESS;
  });

  Bytes path = Join({Node(HARDWARE_DEVICE_PATH, HW_VENDOR_DP, vendor), FilePathNode(u"\\app.efi")});
  EFI_HANDLE image = nullptr;
  ASSERT_EQ(bs->LoadImage(TRUE, parent, Dp(path), nullptr, 0, &image), EFI_SUCCESS);
  // Has to be checked before the later loads, which pass FALSE and overwrite it.
  EXPECT_TRUE(policy_seen);
  EFI_LOADED_IMAGE_PROTOCOL *li = Loaded(image);
  ASSERT_NE(li, nullptr);
  EXPECT_EQ(li->DeviceHandle, device);
  EXPECT_EQ(host::DevicePathText(li->FilePath), "\\app.efi");

  Bytes missing =
      Join({Node(HARDWARE_DEVICE_PATH, HW_VENDOR_DP, vendor), FilePathNode(u"\\none.efi")});
  EXPECT_EQ(bs->LoadImage(FALSE, parent, Dp(missing), nullptr, 0, &image), EFI_NOT_FOUND);
  Bytes elsewhere = DiskLoaderPath();
  // This path begins with PciRoot, so the resolver declines it, and with nobody left to ask
  // LoadImage reports EFI_NOT_FOUND.
  EXPECT_EQ(bs->LoadImage(FALSE, parent, Dp(elsewhere), nullptr, 0, &image), EFI_NOT_FOUND);
  // One question for each of the three loads, including the two that failed.
  EXPECT_EQ(asked, 3);
}
