// Images of the simulated machine: LoadImage, StartImage, Exit and UnloadImage over real
// PE/COFF validation (UEFI 2.x section 7.4). An image is either native (its PE file
// names, in its CodeView debug entry, a module of this process registered with
// RegisterNativeImage, whose entry then runs in-process, the way a UEFI emulator runs
// its drivers) or foreign: an operating-system loader whose start is recorded and ends
// the boot, or returns a status a script chose.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "uefi/protocol/loaded_image.h"

namespace host {

class Machine;

// Process-wide registry of native modules by name (the PDB base name without extension).
void RegisterNativeImage(const std::string &name, EFI_IMAGE_ENTRY_POINT entry);
EFI_IMAGE_ENTRY_POINT FindNativeImage(const std::string &name);

class Images {
 public:
  // What a started foreign image does.
  struct Outcome {
    enum Kind { TakeOver, Return } kind = TakeOver;  // TakeOver ends the boot as "booted"
    EFI_STATUS status = EFI_SUCCESS;                 // for Return
  };
  struct Launch {
    std::string device_path;  // text form
    std::u16string load_options_text;
    std::vector<uint8_t> load_options;
    std::string name;  // file name or module name
    uint64_t time_ns;
  };
  // A file that a loader other than the firmware volumes found for a device path.
  struct ResolvedFile {
    std::vector<uint8_t> bytes;
    EFI_HANDLE device = nullptr;     // the handle the path leads to (LoadedImage DeviceHandle)
    std::vector<uint8_t> file_path;  // the rest of the path on that device, end node included
    std::string name;                // for the log and the launch record (a file name)
  };
  // Loads the file a device path names. Returns EFI_SUCCESS with *file filled,
  // EFI_UNSUPPORTED or EFI_NOT_FOUND when the path is not one it serves (the next
  // resolver is asked), or another error, which LoadImage returns. `path_size` bounds
  // the path (end node included).
  using PathResolver =
      std::function<EFI_STATUS(BOOLEAN boot_policy, const EFI_DEVICE_PATH_PROTOCOL *path,
                               size_t path_size, ResolvedFile *file)>;

  explicit Images(Machine &machine);
  ~Images();

  EFI_STATUS Load(BOOLEAN boot_policy, EFI_HANDLE parent, EFI_DEVICE_PATH_PROTOCOL *path,
                  void *source, UINTN source_size, EFI_HANDLE *image);
  EFI_STATUS Start(EFI_HANDLE image, UINTN *exit_data_size, CHAR16 **exit_data);
  EFI_STATUS Exit(EFI_HANDLE image, EFI_STATUS status, UINTN exit_data_size, CHAR16 *exit_data);
  EFI_STATUS Unload(EFI_HANDLE image);

  // Loaders for device paths that do not lead to a firmware volume file (simple file
  // systems, load-file protocols), asked in the order they were added after the volumes.
  void AddPathResolver(PathResolver resolver);

  // Outcome of starting a foreign image whose device-path text contains `match`
  // (the latest rule that matches wins; the default is TakeOver).
  void SetOutcome(const std::string &match, Outcome outcome);
  // Outcome of loading: a load whose path text contains `match` fails with `status` (the
  // latest matching rule wins)
  // (EFI_SECURITY_VIOLATION leaves the image handle in place, as UEFI says).
  void SetLoadFailure(const std::string &match, EFI_STATUS status);
  const std::vector<Launch> &launches() const { return launches_; }

  // Host conveniences.
  bool IsImage(EFI_HANDLE handle) const;
  // True for an address inside the pages of a loaded image: memory that is in use as long
  // as the image is loaded, not a leak of the boot.
  bool IsImageMemory(const void *address) const;
  size_t count() const { return images_.size(); }

  // Allocations an image made while its code ran (its entry point, its unload function)
  // and still held when it was unloaded, each with a one-line reason. Whether they are
  // still held now is the pool's to say (Machine::UnexpectedLeaks).
  struct HeldAfterUnload {
    uint64_t serial;
    std::string reason;
  };
  const std::vector<HeldAfterUnload> &held_after_unload() const { return held_after_unload_; }

  struct Image;

 private:
  Image *Find(EFI_HANDLE handle) const;
  EFI_STATUS ReadImageFile(BOOLEAN boot_policy, EFI_DEVICE_PATH_PROTOCOL *path, size_t path_size,
                           ResolvedFile *file);
  EFI_STATUS LoadFromVolume(EFI_DEVICE_PATH_PROTOCOL *path, size_t path_size, ResolvedFile *file);
  EFI_STATUS StartForeign(Image *image, UINTN *exit_data_size, CHAR16 **exit_data);
  // Unloads: closes the image's opens, takes its protocols off, frees its pages; `how`
  // says how it went, for the note of what it still held.
  void Release(Image *image, const std::string &how);

  Machine &machine_;
  std::vector<std::unique_ptr<Image>> images_;
  std::vector<Image *> running_;  // native images whose entry is executing, innermost last
  std::vector<PathResolver> resolvers_;
  std::vector<std::pair<std::string, Outcome>> outcomes_;
  std::vector<std::pair<std::string, EFI_STATUS>> load_failures_;
  std::vector<Launch> launches_;
  std::vector<HeldAfterUnload> held_after_unload_;
};

}  // namespace host
