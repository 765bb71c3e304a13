// Starts the setup driver on a fresh simulated machine the way the platform does: its
// firmware file (PE32 image, engine data section, user-interface name) in a volume, loaded
// from the volume's device path, its package list on the image handle, then started.
// Driver globals of an earlier test are cleared first: every test is a new boot.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "boards/x120m/tools/engine_data.h"
#include "common/debug.h"
#include "common/globals.h"
#include "engine/boot_flow.h"
#include "engine/boot_launch.h"
#include "engine/boot_logo.h"
#include "engine/boot_menu.h"
#include "engine/boot_options.h"
#include "engine/data_section.h"
#include "engine/utilities.h"
#include "engine/defaults.h"
#include "engine/engine_entry.h"
#include "engine/engine_globals.h"
#include "engine/hii_strings.h"
#include "engine/hot_keys.h"
#include "engine/image_entry.h"
#include "engine/language_table.h"
#include "engine/legacy_order.h"
#include "engine/logo_display.h"
#include "engine/popups.h"
#include "engine/post_logo.h"
#include "engine/post_hooks.h"
#include "engine/post_manager.h"
#include "engine/post_screen.h"
#include "engine/post_status.h"
#include "engine/post_to_boot.h"
#include "engine/post_window.h"
#include "engine/text_screen.h"
#include "engine/variable_cache.h"
#include "forms/form_model.h"
#include "forms/form_set_parser.h"
#include "frontend/setup_entry.h"
#include "platform/host/hii_services.h"
#include "platform/host/machine.h"
#include "tools/data_section/data_section_builder.h"
#include "tools/fv/pe_writer.h"
#include "tools/fv/sections.h"
#include "tools/fv/volume.h"
#include "tools/hii/package_writer.h"
#include "tools/hii/string_source.h"

namespace setup_test {

// Runs the setup driver against a simulated machine, one fresh boot per test. SetUp clears the
// driver's globals and creates the machine; a test then adds what it needs, such as HII services,
// the system font or PlatformLang, before calling StartDriver. StartDriver has PublishDriver wrap
// the image in a firmware volume, loads it through a device path, attaches an optional package
// list and starts it. The GUID here names the file in the volume and also ends that device path,
// so both uses must stay the same.
inline constexpr EFI_GUID kDriverFile = {0xE2B16F8C, 0x5D3A, 0x4C71, {0x9B, 0x0E, 0x6A, 0x1F, 0x3D, 0x2C, 0x8B, 0x47}};

// Describes the firmware file to publish. The defaults give a PE32 image, the board's engine data
// and a name section, with no package list.
struct DriverImage {
  fwtools::TemplateModel model = x120m::BoardTemplateModel();
  // When false the section is left out and model is not used.
  bool data_section = true;
  std::vector<fwtools::Bytes> sections_before;  // e.g. another freeform section
  fwtools::Bytes package_list;                  // attached to the image when not empty
};

// Clears what a previous boot left in the driver's globals.
inline void ForgetDriverState() {
  // The driver's globals outlive a test because the driver is linked into the test program. A new
  // driver global needs its reset in this function, or its value leaks into the next boot. The
  // plain assignments only drop pointers; they free nothing.
  ForgetStatusCodeProtocol();
  gImageHandle = nullptr;
  gST = nullptr;
  gBS = nullptr;
  gRT = nullptr;
  gEngineImageHandle = nullptr;
  gEngineSystemTable = nullptr;
  gEngineBootServices = nullptr;
  gEngineRuntimeServices = nullptr;
  ForgetHiiProtocols();
  gGlyphWidths = nullptr;
  gDriverHiiHandle = nullptr;
  ForgetCurrentLanguage();
  ForgetFormEngineState();
  // Assigning a whole empty value also covers fields added to the structure later.
  gFormModel = FORM_MODEL{};
  gVariableCache = nullptr;
  gStandardDefaultCache = nullptr;
  gManufacturingDefaultCache = nullptr;
  gStoredSnapshot = nullptr;
  // Counts are reset together with their arrays, so that no loop walks a null pointer with an old
  // count.
  gStoredSnapshotCount = 0;
  gValueWritten = FALSE;
  gEngineDataBase = nullptr;
  gEngineDataSize = 0;
  gBuiltInFontData = nullptr;
  gBuiltInFontSize = 0;
  ForgetCachedConfigurationTable();
  gTitleRecord = nullptr;
  gProgressBar = nullptr;
  gPostStatus = 0;
  gEngineProtocolHandle = nullptr;
  gLanguageTable = nullptr;
  gLanguageCount = 0;
  gBootOptions = nullptr;
  gBootOptionCount = 0;
  gDriverOptions = nullptr;
  gDriverOptionCount = 0;
  // Not every reset is zero: a few globals here start from another value, which has to be kept
  // when this list is edited.
  NextFreeBootOptionNumber = 0xFFFF;
  NextFreeDriverOptionNumber = 0xFFFF;
  gConsoleBits = 0;
  gPostScreenDone = FALSE;
  gQuietBoot = 0;
  gConsoleControl = nullptr;
  gScreenGop = nullptr;
  gKeyCheckTimer = nullptr;
  gLogoShown = FALSE;
  gSignOnText = nullptr;
  // The 100 and 31 agree with gScreenColumns and gScreenRows set just below; change them together.
  gPostWindow = POST_MESSAGE_WINDOW{0, 0, 100, 31, 0, 0, 0, 0};
  gScreenBuffer = nullptr;
  gConsoleBuffer = nullptr;
  gScreenRows = 31;
  gScreenColumns = 100;
  // Both ends get the same marker, so the dirty range starts out empty.
  gDirtyRowFirst = gDirtyRowLast = SCREEN_ROW_NONE;
  gPostMessagesEnabled = TRUE;
  gLogoCounter = 0;
  gLogoBounds = LOGO_BOUNDS{};
  gLogoScalingMode = 1;
  gLogoState = LOGO_STATE_BLOCK{};
  gLastScreenWidth = gLastScreenHeight = 0;
  gPublishedBgrt = nullptr;
  gPublishedBgrtKey = 0;
  gPostLogoImageWidth = gPostLogoImageHeight = 0;
  // The boot road.
  gHandshakeDepth = 0;
  gPendingBootFlow = 0;
  gEnterSetup = 0;
  gAccessLevel = ACCESS_LEVEL_UNDECIDED;
  gBootFlowHold = 0;
  gInSetup = 0;
  gGraphicalSetupRunning = 0;
  gFrontEndPostTimer = nullptr;
  ResetRequiredFlag = 0;
  SavedThisSessionFlag = 0;
  gStartPageIndex = 0;
  // Zero would be a possible Boot#### number; this value lies outside their 16-bit range.
  gHotKeyBootOption = MAX_UINT64;
  gShellStartEvents[0] = gShellStartEvents[1] = nullptr;
  gPlatformDataBlock = nullptr;
  gBootFlowQueryHandle = nullptr;
  gSetupFormsLoaded = FALSE;
  ResetHotKeyPollState();
  gLegacyBios = nullptr;
  CurrentLegacyGroup = nullptr;
  gHotKeyList = nullptr;
  gHotKeyCount = gHotKeyCapacity = 0;
  // Popups, the override driver, the boot menu, defaults and the setup console.
  ForgetPopupState();
  ForgetSetupUiOverride();
  gBootMenuCount = 0;
  gBootMenuEntries = nullptr;
  gBootMenuSelection = 0;
  gBootMenuEnterSetup = 0;
  gSettingsChangedFlag = 0;
  gDefaultsLanguageValue = VALUE_BUFFER{};
  gSetupConsolePrepared = FALSE;
}

// A package list with one string package per language: ids 1 (the language name), 3
// and 4, as the driver's own package has them.
inline fwtools::Bytes MinimalPackageList() {
  std::vector<fwtools::StringSource> sources;
  const char *texts[][2] = {{"en-US", "English"}, {"fr-FR", "Fran\\u00e7ais"}};
  for (auto &t : texts) {
    fwtools::StringSource source;
    std::string error;
    // Only string 1 differs between the languages; 3 and 4 have the same text in both, and id 2 is
    // not defined.
    std::string text = std::string("language ") + t[0] + "\n1 STR_LANGUAGE \"" + t[1] +
                       "\"\n3 STR_SETUP_TITLE \"Setup\"\n4 STR_VERSION \"Version\"\n";
    // gtest's ASSERT macros need a function returning void, so a failure here is recorded and the
    // function goes on.
    EXPECT_TRUE(fwtools::ParseStringSource(text, t[0], &source, &error)) << error;
    sources.push_back(source);
  }
  fwtools::Bytes list;
  std::string error;
  EFI_GUID guid = {0x0A3F5C7E, 0x9B21, 0x4D84, {0x8E, 0x6F, 0x1C, 0x2D, 0x3B, 0x4A, 0x59, 0x68}};
  EXPECT_TRUE(fwtools::CompileStringPackageList(sources, guid, &list, &error)) << error;
  return list;
}

// Owns the machine for one test. The HII services and the driver are not set up by SetUp, so a
// test can choose its conditions or leave a service out.
class SetupDriverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ForgetDriverState();
    // PublishDriver puts the same module name in the PE image, which ties the loaded file to this
    // compiled-in entry.
    host::RegisterNativeImage(DRIVER_MODULE_NAME, &DriverImageEntry);
    host::MachineOptions options;
    machine = std::make_unique<host::Machine>(options);
    bs = machine->boot_services();
    rt = machine->runtime_services();
  }
  void TearDown() override {
    // The machine is destroyed while the globals still have their values. Afterwards those that
    // pointed into it dangle, so they are cleared at once.
    machine.reset();
    ForgetDriverState();
  }

  // Returns false as well as recording the failure, so a test can stop early.
  bool InstallHii() {
    std::string error;
    bool ok = host::InstallHiiServices(*machine, machine->options().board, &error) != nullptr;
    EXPECT_TRUE(ok) << error;
    return ok;
  }
  // The machine's system font (built with the project) in the HII font services.
  bool LoadSystemFont() {
    std::string error;
    host::HiiServices *hii = host::FindHiiServices(*machine);
    // Call InstallHii first. If no services are found, the load is skipped and the check fails
    // with an empty error text.
    bool ok = hii && hii->LoadSystemFontFile(std::string(FW_BUILD_DIR) + "/fonts/system-font.hpk", &error);
    EXPECT_TRUE(ok) << error;
    return ok;
  }
  // PlatformLang as the platform leaves it before the driver starts.
  bool SetPlatformLang(const char *lang) {
    // Attributes 7 are non-volatile, boot-service and runtime access (1 + 2 + 4). The size counts
    // the terminating null, so "en-US" is stored as 6 bytes.
    return rt->SetVariable((CHAR16 *)u"PlatformLang", &gEfiGlobalVariableGuid, 7, strlen(lang) + 1, (void *)lang) ==
           EFI_SUCCESS;
  }

  // The driver's firmware file in a new volume; returns the volume's handle.
  EFI_HANDLE PublishDriver(const DriverImage &image) {
    fwtools::PeImageSpec pe;
    pe.name = DRIVER_MODULE_NAME;
    std::vector<fwtools::Bytes> sections = {fwtools::Pe32Section(fwtools::BuildPe32Image(pe, nullptr))};
    // These come ahead of the engine data, so a search for that section has to get past them.
    for (const fwtools::Bytes &b : image.sections_before) sections.push_back(b);
    if (image.data_section)
      sections.push_back(fwtools::FreeformSection(gEngineDataSectionGuid, fwtools::BuildEngineDataSection(image.model)));
    sections.push_back(fwtools::UserInterfaceSection(u"FwSetup"));
    fwtools::FileSpec file;
    file.name = kDriverFile;
    file.type = EFI_FV_FILETYPE_DRIVER;
    file.data = fwtools::SectionStream(sections);
    fwtools::VolumeSpec volume;
    volume.name = EFI_GUID{0x7A3F0C52, 0x94E1, 0x4B8D, {0xA6, 0xC3, 0x2D, 0x5E, 0x8F, 0x1B, 0x9C, 0x04}};
    volume.files.push_back(file);
    std::string error;
    EFI_HANDLE fv = machine->volumes.AddVolume(fwtools::BuildVolume(volume), &error);
    EXPECT_NE(fv, nullptr) << error;
    return fv;
  }

  // Loads the driver from its volume and starts it; the entry's status.
  EFI_STATUS StartDriver(const DriverImage &image) {
    EFI_HANDLE fv = PublishDriver(image);
    std::vector<uint8_t> path;
    auto *dp = static_cast<EFI_DEVICE_PATH_PROTOCOL *>(machine->protocols.Find(fv, gEfiDevicePathProtocolGuid));
    const uint8_t *p = reinterpret_cast<const uint8_t *>(dp);
    // Copies the volume's nodes without their end node, because the file node must follow them
    // directly.
    while (!IsDevicePathEnd(reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL *>(p))) {
      size_t n = DevicePathNodeLength(reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL *>(p));
      path.insert(path.end(), p, p + n);
      p += n;
    }
    // The length is 20, low byte first: a 4-byte header and the 16-byte file GUID.
    MEDIA_FW_VOL_FILEPATH_DEVICE_PATH node{{MEDIA_DEVICE_PATH, MEDIA_PIWG_FW_FILE_DP, {20, 0}}, kDriverFile};
    path.insert(path.end(), (uint8_t *)&node, (uint8_t *)&node + 20);
    EFI_DEVICE_PATH_PROTOCOL end;
    SetDevicePathEndNode(&end);
    // With a single 20-byte volume node the finished path is 20 + 20 + 4 = 44 bytes.
    path.insert(path.end(), (uint8_t *)&end, (uint8_t *)&end + 4);
    EFI_HANDLE handle = nullptr;
    // No source buffer is given, so the image has to be found through the device path.
    EFI_STATUS s = bs->LoadImage(FALSE, machine->firmware_image_handle(),
                                 reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL *>(path.data()), nullptr, 0, &handle);
    EXPECT_EQ(s, EFI_SUCCESS);
    if (EFI_ERROR(s)) return s;
    // Recorded before the start, so a test can still examine the image when the entry returns an
    // error.
    driver_image = handle;
    // The list must be on the handle before StartImage, since the entry runs inside that call.
    if (!image.package_list.empty()) {
      std::string error;
      EXPECT_TRUE(host::AttachPackageListToImage(*machine, handle, image.package_list, &error)) << error;
    }
    // The status is returned without a check, which lets a test expect an entry that fails.
    return bs->StartImage(handle, nullptr, nullptr);
  }

  // The service pointers below are borrowed from this machine and are valid only as long as it
  // exists.
  std::unique_ptr<host::Machine> machine;
  EFI_BOOT_SERVICES *bs = nullptr;
  EFI_RUNTIME_SERVICES *rt = nullptr;
  // Null until StartDriver has loaded the image.
  EFI_HANDLE driver_image = nullptr;
};

}  // namespace setup_test
