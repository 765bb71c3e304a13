// Image services of the simulated machine (UEFI 2.x section 7.4).
//
// LoadImage reads the image from the caller's buffer or from its device path (a file of
// a firmware volume through FV2 ReadSection(PE32), or what a registered resolver finds),
// validates it as PE/COFF (malformed: EFI_LOAD_ERROR; another machine or subsystem:
// EFI_UNSUPPORTED), copies headers and sections into pages of the image's code type,
// applies its base relocations and puts EFI_LOADED_IMAGE_PROTOCOL and the loaded-image
// device path on a new handle. DeviceHandle is the handle LocateDevicePath finds for the
// path and FilePath the rest of the path on it.
//
// StartImage runs a native image's entry in-process. Exit unwinds from inside the image
// back to its StartImage with a host exception (product code is built without
// exceptions, but its frames carry unwind tables, so the unwinding crosses them);
// StartImage then returns the exit status and data. Applications, and drivers that end
// with an error, are unloaded when they return, as UEFI says. A foreign image (one whose
// module this process does not hold: an operating-system loader) is recorded and ends
// the boot as an operating system taking over, unless a script chose that its start
// returns a status.
#include "platform/host/images.h"

#include <cstring>

#include "platform/host/device_path_text.h"
#include "platform/host/machine.h"
#include "platform/host/pe_image.h"
#include "uefi/protocol/firmware_volume2.h"

namespace host {

namespace {

std::map<std::string, EFI_IMAGE_ENTRY_POINT> &NativeRegistry() {
  static std::map<std::string, EFI_IMAGE_ENTRY_POINT> registry;
  return registry;
}

// Thrown by Exit inside a native image and caught by the StartImage that started it.
struct ImageExitUnwind {
  EFI_HANDLE image;
  EFI_STATUS status;
  UINTN data_size;
  CHAR16 *data;
};

// Code and data memory types of an image by its subsystem.
void MemoryTypes(uint16_t subsystem, EFI_MEMORY_TYPE *code, EFI_MEMORY_TYPE *data) {
  switch (subsystem) {
    case EFI_IMAGE_SUBSYSTEM_EFI_APPLICATION:
      *code = EfiLoaderCode, *data = EfiLoaderData;
      break;
    case EFI_IMAGE_SUBSYSTEM_EFI_RUNTIME_DRIVER:
      *code = EfiRuntimeServicesCode, *data = EfiRuntimeServicesData;
      break;
    default:
      *code = EfiBootServicesCode, *data = EfiBootServicesData;
      break;
  }
}

// UCS-2 text at the start of `size` bytes (load options, a user-interface name), to its
// null terminator or the end of the bytes.
std::u16string Ucs2Text(const void *data, UINT32 size) {
  std::u16string text;
  if (!data || size < 2) return text;
  const uint8_t *p = static_cast<const uint8_t *>(data);
  for (UINT32 i = 0; i + 1 < size; i += 2) {
    char16_t c = (char16_t)(p[i] | (p[i + 1] << 8));
    if (c == 0) break;
    text.push_back(c);
  }
  return text;
}

// Text of the last node of a path (the file name of a file path).
std::string LastNodeText(const std::vector<uint8_t> &path) {
  std::string last;
  for (size_t at = 0; at + 4 <= path.size();) {
    size_t length = path[at + 2] | (path[at + 3] << 8);
    if (length < 4 || length > path.size() - at || path[at] == END_DEVICE_PATH_TYPE) break;
    last = DevicePathNodeText(path.data() + at, length);
    at += length;
  }
  return last;
}

}  // namespace

struct Images::Image {
  EFI_HANDLE handle = nullptr;
  EFI_LOADED_IMAGE_PROTOCOL loaded{};
  std::vector<uint8_t> device_path;  // the whole path (loaded-image device path); may be empty
  std::vector<uint8_t> file_path;    // FilePath: the path on DeviceHandle
  PeImageInfo info;
  EFI_PHYSICAL_ADDRESS pages = 0;
  size_t page_count = 0;
  EFI_IMAGE_ENTRY_POINT native = nullptr;
  bool started = false;
  EFI_STATUS start_refusal = EFI_SUCCESS;  // a security violation keeps the image from starting
  std::string path_text;
  std::string name;
};

void RegisterNativeImage(const std::string &name, EFI_IMAGE_ENTRY_POINT entry) {
  NativeRegistry()[name] = entry;
}

EFI_IMAGE_ENTRY_POINT FindNativeImage(const std::string &name) {
  auto it = NativeRegistry().find(name);
  return it == NativeRegistry().end() ? nullptr : it->second;
}

Images::Images(Machine &machine) : machine_(machine) {}
Images::~Images() = default;

void Images::AddPathResolver(PathResolver resolver) {
  resolvers_.push_back(std::move(resolver));
}
void Images::SetOutcome(const std::string &match, Outcome outcome) {
  outcomes_.insert(outcomes_.begin(), {match, outcome});  // the latest rule wins
}
void Images::SetLoadFailure(const std::string &match, EFI_STATUS status) {
  load_failures_.insert(load_failures_.begin(), {match, status});
}

Images::Image *Images::Find(EFI_HANDLE handle) const {
  if (!handle) return nullptr;
  for (const auto &img : images_) {
    if (img->handle == handle) return img.get();
  }
  return nullptr;
}

bool Images::IsImage(EFI_HANDLE handle) const {
  return Find(handle) != nullptr;
}

bool Images::IsImageMemory(const void *address) const {
  uintptr_t a = (uintptr_t)address;
  for (const auto &img : images_) {
    if (a >= img->pages && a < img->pages + img->page_count * EFI_PAGE_SIZE) return true;
  }
  return false;
}

EFI_STATUS Images::LoadFromVolume(EFI_DEVICE_PATH_PROTOCOL *path, size_t path_size,
                                  ResolvedFile *file) {
  EFI_DEVICE_PATH_PROTOCOL *rest = path;
  EFI_HANDLE device = nullptr;
  if (EFI_ERROR(
          machine_.protocols.LocateDevicePath(&gEfiFirmwareVolume2ProtocolGuid, &rest, &device)))
    return EFI_UNSUPPORTED;
  size_t rest_size =
      path_size - (size_t)(reinterpret_cast<uint8_t *>(rest) - reinterpret_cast<uint8_t *>(path));
  const uint8_t *node = reinterpret_cast<const uint8_t *>(rest);
  if (rest_size < sizeof(MEDIA_FW_VOL_FILEPATH_DEVICE_PATH) || node[0] != MEDIA_DEVICE_PATH ||
      node[1] != MEDIA_PIWG_FW_FILE_DP ||
      DevicePathNodeLength(rest) != sizeof(MEDIA_FW_VOL_FILEPATH_DEVICE_PATH))
    return EFI_UNSUPPORTED;  // a volume, but no file node after it
  EFI_GUID name;
  memcpy(&name, node + 4, sizeof(name));
  auto *fv = static_cast<EFI_FIRMWARE_VOLUME2_PROTOCOL *>(
      machine_.protocols.Find(device, gEfiFirmwareVolume2ProtocolGuid));
  if (!fv) return EFI_UNSUPPORTED;

  void *buffer = nullptr;
  UINTN size = 0;
  UINT32 authentication = 0;
  EFI_STATUS status =
      fv->ReadSection(fv, &name, EFI_SECTION_PE32, 0, &buffer, &size, &authentication);
  if (EFI_ERROR(status)) return status == EFI_NOT_FOUND ? EFI_NOT_FOUND : status;
  file->bytes.assign(static_cast<uint8_t *>(buffer), static_cast<uint8_t *>(buffer) + size);
  machine_.pool.Free(buffer);

  // The user-interface section, when the file has one, names it in the log.
  buffer = nullptr;
  if (!EFI_ERROR(fv->ReadSection(fv, &name, EFI_SECTION_USER_INTERFACE, 0, &buffer, &size,
                                 &authentication))) {
    std::u16string ui = Ucs2Text(buffer, (UINT32)std::min<UINTN>(size, MAX_UINT32 & ~1u));
    for (char16_t c : ui) file->name.push_back(c < 0x80 ? (char)c : '?');
    machine_.pool.Free(buffer);
  }
  file->device = device;
  file->file_path.assign(node, node + rest_size);
  return EFI_SUCCESS;
}

EFI_STATUS Images::ReadImageFile(BOOLEAN boot_policy, EFI_DEVICE_PATH_PROTOCOL *path,
                                 size_t path_size, ResolvedFile *file) {
  EFI_STATUS status = LoadFromVolume(path, path_size, file);
  if (status != EFI_UNSUPPORTED) return status;
  for (const PathResolver &resolve : resolvers_) {
    *file = ResolvedFile{};
    status = resolve(boot_policy, path, path_size, file);
    if (status != EFI_UNSUPPORTED && status != EFI_NOT_FOUND) return status;
  }
  return EFI_NOT_FOUND;
}

EFI_STATUS Images::Load(BOOLEAN boot_policy, EFI_HANDLE parent, EFI_DEVICE_PATH_PROTOCOL *path,
                        void *source, UINTN source_size, EFI_HANDLE *image) {
  if (!image || !parent || !machine_.protocols.Find(parent, gEfiLoadedImageProtocolGuid))
    return EFI_INVALID_PARAMETER;
  *image = nullptr;
  if (!source && !path) return EFI_NOT_FOUND;
  size_t path_size = path ? DevicePathSize(path) : 0;
  if (path && path_size == 0) return EFI_INVALID_PARAMETER;
  std::string text = DevicePathText(path, path_size);

  EFI_STATUS refusal = EFI_SUCCESS;
  for (const auto &failure : load_failures_) {
    if (text.find(failure.first) == std::string::npos) continue;
    machine_.log.Write("image", "load of %s refused as scripted: %s", text.c_str(),
                       StatusText(failure.second).c_str());
    if (failure.second != EFI_SECURITY_VIOLATION) return failure.second;
    refusal = failure.second;
    break;
  }

  ResolvedFile file;
  if (source) {
    file.bytes.assign(static_cast<uint8_t *>(source), static_cast<uint8_t *>(source) + source_size);
    if (path) {
      EFI_DEVICE_PATH_PROTOCOL *rest = path;
      // The handle nearest the image on the path is its device; without one the whole
      // path is the file path.
      if (EFI_ERROR(machine_.protocols.LocateDevicePath(&gEfiDevicePathProtocolGuid, &rest,
                                                        &file.device)))
        rest = path;
      file.file_path.assign(reinterpret_cast<uint8_t *>(rest),
                            reinterpret_cast<uint8_t *>(path) + path_size);
    }
  } else {
    EFI_STATUS status = ReadImageFile(boot_policy, path, path_size, &file);
    if (EFI_ERROR(status)) {
      machine_.log.Write("image", "load of %s: %s", text.c_str(), StatusText(status).c_str());
      return status;
    }
  }

  auto img = std::make_unique<Image>();
  std::string why;
  PeCheck check = ValidatePeImage(file.bytes.data(), file.bytes.size(), &img->info, &why);
  if (check != PeCheck::Ok) {
    EFI_STATUS status = check == PeCheck::Unsupported ? EFI_UNSUPPORTED : EFI_LOAD_ERROR;
    machine_.log.Write("image", "load of %s%s: %s (%s)", text.empty() ? "a buffer" : text.c_str(),
                       file.name.empty() ? "" : (" (" + file.name + ")").c_str(),
                       StatusText(status).c_str(), why.c_str());
    return status;
  }

  // Copy headers and sections into pages of the image's code type and relocate them.
  const PeImageInfo &info = img->info;
  EFI_MEMORY_TYPE code_type, data_type;
  MemoryTypes(info.subsystem, &code_type, &data_type);
  img->page_count = EFI_SIZE_TO_PAGES(info.size_of_image);
  // The image's pages belong to the image services (UnloadImage frees them), not to the
  // image whose code called LoadImage.
  EFI_HANDLE caller = machine_.pool.owner();
  machine_.pool.SetOwner(nullptr);
  EFI_STATUS allocated = machine_.pool.AllocatePages(AllocateAnyPages, code_type, img->page_count, &img->pages);
  machine_.pool.SetOwner(caller);
  if (EFI_ERROR(allocated)) return EFI_OUT_OF_RESOURCES;
  uint8_t *base = reinterpret_cast<uint8_t *>((uintptr_t)img->pages);
  memset(base, 0, img->page_count * EFI_PAGE_SIZE);
  memcpy(base, file.bytes.data(), info.size_of_headers);
  for (const PeSection &s : info.sections) {
    if (s.raw_size) memcpy(base + s.virtual_address, file.bytes.data() + s.raw_offset, s.raw_size);
  }
  uint64_t delta = (uint64_t)(uintptr_t)base - info.image_base;
  for (const PeRelocation &r : info.relocations) {
    if (r.type == EFI_IMAGE_REL_BASED_DIR64) {
      uint64_t v;
      memcpy(&v, base + r.rva, 8);
      v += delta;
      memcpy(base + r.rva, &v, 8);
    } else {
      uint32_t v;
      memcpy(&v, base + r.rva, 4);
      v += (uint32_t)delta;
      memcpy(base + r.rva, &v, 4);
    }
  }

  img->device_path = path ? std::vector<uint8_t>(reinterpret_cast<uint8_t *>(path),
                                                 reinterpret_cast<uint8_t *>(path) + path_size)
                          : std::vector<uint8_t>();
  img->file_path = std::move(file.file_path);
  img->path_text = text;
  img->name = !info.module_name.empty() ? info.module_name
              : !file.name.empty()      ? file.name
                                        : LastNodeText(img->file_path);
  img->native = info.module_name.empty() ? nullptr : FindNativeImage(info.module_name);
  img->start_refusal = refusal;

  EFI_LOADED_IMAGE_PROTOCOL &li = img->loaded;
  li.Revision = EFI_LOADED_IMAGE_PROTOCOL_REVISION;
  li.ParentHandle = parent;
  li.SystemTable = machine_.system_table();
  li.DeviceHandle = file.device;
  li.FilePath = img->file_path.empty()
                    ? nullptr
                    : reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL *>(img->file_path.data());
  li.ImageBase = base;
  li.ImageSize = info.size_of_image;
  li.ImageCodeType = code_type;
  li.ImageDataType = data_type;

  Image *raw = img.get();
  images_.push_back(std::move(img));
  EFI_STATUS status = machine_.protocols.InstallMultiple(
      &raw->handle, {{&gEfiLoadedImageProtocolGuid, &raw->loaded},
                     {&gEfiLoadedImageDevicePathProtocolGuid,
                      raw->device_path.empty() ? nullptr : raw->device_path.data()}});
  if (EFI_ERROR(status)) {
    machine_.pool.FreePages(raw->pages, raw->page_count);
    images_.pop_back();
    return EFI_OUT_OF_RESOURCES;
  }
  machine_.log.Write("image", "loaded %s (%s, %s, 0x%x bytes at %p)%s", raw->name.c_str(),
                     text.empty() ? "from a buffer" : text.c_str(),
                     raw->native ? "native" : "foreign", info.size_of_image, (void *)base,
                     refusal ? ", start refused: security violation" : "");
  *image = raw->handle;
  return refusal;
}

EFI_STATUS Images::Start(EFI_HANDLE handle, UINTN *exit_data_size, CHAR16 **exit_data) {
  Image *img = Find(handle);
  if (!img || img->started) return EFI_INVALID_PARAMETER;
  if (img->start_refusal) return img->start_refusal;
  if (exit_data_size) *exit_data_size = 0;
  if (exit_data) *exit_data = nullptr;
  img->started = true;
  if (!img->native) return StartForeign(img, exit_data_size, exit_data);

  machine_.log.Write("image", "start of %s", img->name.c_str());
  EFI_STATUS status;
  UINTN data_size = 0;
  CHAR16 *data = nullptr;
  running_.push_back(img);
  // What the entry allocates is the image's own; when it returns, the image that started
  // it (or the platform) owns what follows.
  machine_.pool.SetOwner(img->handle);
  struct PopRunning {
    std::vector<Image *> &stack;
    Pool &pool;
    ~PopRunning() {
      stack.pop_back();
      pool.SetOwner(stack.empty() ? nullptr : stack.back()->handle);
    }
  };
  {
    PopRunning pop{running_, machine_.pool};
    try {
      status = img->native(handle, machine_.system_table());
    } catch (const ImageExitUnwind &exit) {
      // Exit only throws for the innermost running image, which is this one.
      status = exit.status;
      data_size = exit.data_size;
      data = exit.data;
    }
  }
  machine_.log.Write("image", "%s returned %s", img->name.c_str(), StatusText(status).c_str());

  if (exit_data_size && exit_data) {
    *exit_data_size = data ? data_size : 0;
    *exit_data = data;
  } else if (data && machine_.pool.Owns(data)) {
    machine_.pool.Free(data);  // nobody asked for it
  }
  // Applications are unloaded when they return; so are drivers that failed.
  if (img->info.subsystem == EFI_IMAGE_SUBSYSTEM_EFI_APPLICATION) {
    Release(img, "returned from its entry and was unloaded");
  } else if (EFI_ERROR(status)) {
    Release(img, "failed its entry (" + StatusText(status) + ") and was unloaded");
  }
  return status;
}

EFI_STATUS Images::StartForeign(Image *img, UINTN *exit_data_size, CHAR16 **exit_data) {
  // A driver whose code this process does not have: it loads, starts and does nothing
  // (an operating-system loader is an application).
  if (img->info.subsystem != EFI_IMAGE_SUBSYSTEM_EFI_APPLICATION) {
    machine_.log.Write("image", "foreign driver %s started; it has no code here and does nothing",
                       img->name.c_str());
    return EFI_SUCCESS;
  }
  Launch launch;
  launch.device_path = img->path_text;
  launch.load_options_text = Ucs2Text(img->loaded.LoadOptions, img->loaded.LoadOptionsSize);
  if (img->loaded.LoadOptions && img->loaded.LoadOptionsSize) {
    const uint8_t *p = static_cast<const uint8_t *>(img->loaded.LoadOptions);
    launch.load_options.assign(p, p + img->loaded.LoadOptionsSize);
  }
  launch.name = img->name;
  launch.time_ns = machine_.clock.NowNs();
  launches_.push_back(launch);
  {
    // What the loader finds as it starts, in one line for scripts and tests: the option
    // the boot manager says it runs (BootCurrent, volatile as it is), how often the
    // ready-to-boot group was signalled before, its load options and its device path.
    auto hex = [](const std::vector<uint8_t> &bytes) {
      std::string text;
      char digits[4];
      for (uint8_t b : bytes) snprintf(digits, sizeof(digits), "%02x", b), text += digits;
      return text;
    };
    const Variables::Variable *current =
        machine_.variables.Find(u"BootCurrent", gEfiGlobalVariableGuid);
    std::string boot_current = !current ? "absent" : "bytes:" + hex(current->data);
    if (current && current->data.size() == 2) {
      char number[8];
      snprintf(number, sizeof(number), "%04X", current->data[0] | (current->data[1] << 8));
      boot_current = number;
    }
    unsigned long long ready = machine_.events.GroupSignalCount(gEfiEventReadyToBootGuid);
    std::string options = launch.load_options.empty() ? "none" : hex(launch.load_options);
    machine_.log.Write("image",
                       "launch of %s: BootCurrent=%s ready-to-boot=%llu options=%s path=%s",
                       img->name.c_str(), boot_current.c_str(), ready, options.c_str(),
                       img->path_text.c_str());
  }

  Outcome outcome;
  for (const auto &o : outcomes_) {
    if (img->path_text.find(o.first) != std::string::npos) {
      outcome = o.second;
      break;
    }
  }
  machine_.log.Write("image", "start of foreign image %s (%s)", img->name.c_str(),
                     img->path_text.c_str());
  if (outcome.kind == Outcome::TakeOver) {
    BootEnd end;
    end.kind = BootEnd::Booted;
    end.detail = img->path_text.empty() ? img->name : img->path_text;
    machine_.EndBoot(end);
  }
  machine_.log.Write("image", "%s returned %s as scripted", img->name.c_str(),
                     StatusText(outcome.status).c_str());
  if (img->info.subsystem == EFI_IMAGE_SUBSYSTEM_EFI_APPLICATION || EFI_ERROR(outcome.status))
    Release(img, "returned and was unloaded");
  return outcome.status;
}

EFI_STATUS Images::Exit(EFI_HANDLE handle, EFI_STATUS status, UINTN exit_data_size,
                        CHAR16 *exit_data) {
  Image *img = Find(handle);
  if (!img) return EFI_INVALID_PARAMETER;
  if (!img->started) {
    // An image that was loaded but never started is simply unloaded.
    Release(img, "was unloaded unstarted");
    return EFI_SUCCESS;
  }
  if (running_.empty() || running_.back() != img) return EFI_INVALID_PARAMETER;
  throw ImageExitUnwind{handle, status, exit_data_size, exit_data};
}

EFI_STATUS Images::Unload(EFI_HANDLE handle) {
  Image *img = Find(handle);
  if (!img) return EFI_INVALID_PARAMETER;
  for (Image *running : running_) {
    if (running == img) return EFI_INVALID_PARAMETER;  // still executing
  }
  if (img->started) {
    if (!img->loaded.Unload) return EFI_UNSUPPORTED;
    // The unload function is the image's code: what it allocates is the image's too.
    EFI_HANDLE outer = machine_.pool.owner();
    machine_.pool.SetOwner(handle);
    EFI_STATUS status = img->loaded.Unload(handle);
    machine_.pool.SetOwner(outer);
    if (EFI_ERROR(status)) return status;
  }
  Release(img, "was unloaded (UnloadImage)");
  return EFI_SUCCESS;
}

void Images::Release(Image *img, const std::string &how) {
  // What the image allocated while its code ran and still holds is memory that must have
  // been freed before it went; it is noted here (and reported at the end of the boot if
  // nobody frees it later).
  for (const Pool::Allocation &a : machine_.pool.Disown(img->handle)) {
    char line[256];
    snprintf(line, sizeof(line), "%s of %zu bytes (#%llu, type %d) allocated by %s while it ran; %s %s still holding it",
             a.pages ? "pages" : "pool", a.size, (unsigned long long)a.serial, (int)a.type, img->name.c_str(),
             img->name.c_str(), how.c_str());
    held_after_unload_.push_back({a.serial, line});
  }
  ProtocolDb &db = machine_.protocols;
  // Close what the image opened as an agent, then take its protocols off.
  for (EFI_HANDLE h : db.AllHandleList()) {
    EFI_GUID **guids = nullptr;
    UINTN count = 0;
    if (EFI_ERROR(db.ProtocolsPerHandle(h, &guids, &count))) continue;
    for (UINTN i = 0; i < count; i++) {
      EFI_OPEN_PROTOCOL_INFORMATION_ENTRY *entries = nullptr;
      UINTN n = 0;
      if (EFI_ERROR(db.OpenInformation(h, guids[i], &entries, &n))) continue;
      for (UINTN k = 0; k < n; k++) {
        if (entries[k].AgentHandle == img->handle)
          db.Close(h, guids[i], img->handle, entries[k].ControllerHandle);
      }
      if (entries) machine_.pool.Free(entries);
    }
    if (guids) machine_.pool.Free(guids);
  }
  db.UninstallMultiple(img->handle,
                       {{&gEfiLoadedImageProtocolGuid, &img->loaded},
                        {&gEfiLoadedImageDevicePathProtocolGuid,
                         img->device_path.empty() ? nullptr : img->device_path.data()}});
  machine_.pool.FreePages(img->pages, img->page_count);
  machine_.log.Write("image", "unloaded %s", img->name.c_str());
  for (auto it = images_.begin(); it != images_.end(); ++it) {
    if (it->get() == img) {
      images_.erase(it);
      break;
    }
  }
}

}  // namespace host
