// The board's storage on the simulated machine: its disks as device handles the way the
// storage drivers of a real board present them, built from the board description
// (storage_config.h says which keys).
//
//   controller  PciRoot(0x0)/Pci(..)/..           device path; connecting it (its
//                                                  bus driver) produces the disks
//   disk        .../Sata(p,0xFFFF,0) | NVMe(n,eui) | USB(port,0) | Ata(..) | legacy node
//               device path, block I/O, disk I/O, disk information (SATA, ATA, NVMe, USB),
//               USB I/O (USB); connecting it (the partition driver) produces:
//   partition   .../HD(n,GPT|MBR,signature,start,size)
//               device path, block I/O (logical partition), disk I/O; connecting it (the
//               FAT driver) adds the simple file system when it holds a FAT volume.
//               A disk without a partition table carries its file system itself.
//
// Each simulated driver is an agent handle: a disk opens its controller's device path by
// child controller, a partition its disk's disk I/O by child controller (the partition
// driver also holds the disk's disk I/O by driver), and the FAT driver holds the disk I/O
// of each volume by driver, so OpenProtocolInformation and recursive connects find the
// children as on a real board. Volumes are built (directories) or mounted (images) when
// the storage is installed; a FAT image that does not mount leaves its partition without
// a file system, with the reason in the log.
//
// A bus driver whose controller the board marks unhealthy (`health`) carries driver
// health on its agent handle: GetHealthStatus reports the controller, Repair of a
// repair-required one makes it healthy and connects it; until then connecting it yields
// no disks.
//
// Installing also puts the legacy BIOS (when the board has a BBS table) on the machine,
// applies the board's image rules, and adds the loader LoadImage uses for device paths
// on file systems and load-file devices (LoadBootFile below).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/host/block_device.h"
#include "platform/host/byte_store.h"
#include "platform/host/fat_file_system.h"
#include "platform/host/host_directory.h"
#include "platform/host/images.h"
#include "platform/host/legacy_bios.h"
#include "platform/host/load_file_device.h"
#include "platform/host/storage_config.h"
#include "platform/host/storage_identity.h"
#include "uefi/protocol/driver_health.h"

namespace host {

class Machine;

class Storage {
 public:
  Storage(Machine &machine, StorageConfig config);
  ~Storage();
  Storage(const Storage &) = delete;
  Storage &operator=(const Storage &) = delete;

  // Builds the media (stores, partition tables, volumes). False with a message.
  bool Build(std::string *error);
  // Installs the controllers (with their bus drivers as connect hooks), the legacy BIOS,
  // the image rules and the boot-file loader.
  bool Install(std::string *error);
  // Connects every controller recursively: disks, partitions and file systems appear.
  EFI_STATUS ConnectAll();

  const StorageConfig &config() const { return config_; }
  LegacyBios *legacy_bios() { return legacy_.get(); }

  // Host side, for tests and the simulator. Null when the disk (or partition) does not
  // exist or is not connected yet. A disk without a partition table has its volume as
  // partition 1, on the disk's own handle.
  EFI_HANDLE ControllerHandle(const std::string &disk) const;
  EFI_HANDLE DiskHandle(const std::string &disk) const;
  EFI_HANDLE PartitionHandle(const std::string &disk, uint32_t number) const;
  FatVolume *Volume(const std::string &disk, uint32_t number);
  ByteStore *DiskBytes(const std::string &disk);
  // Takes a removable disk's media out or puts it back (new media ids).
  bool SetMediaPresent(const std::string &disk, bool present);
  // A load-file device at `device_path` serving one file (a network boot server's).
  EFI_HANDLE AddLoadFileDevice(const std::vector<uint8_t> &device_path,
                               const std::u16string &file_name, std::vector<uint8_t> bytes);

 private:
  struct Partition;
  struct Disk;
  struct Controller;
  struct Health;

  Disk *FindDisk(const std::string &name) const;
  bool BuildDisk(Disk &disk, std::string *error);
  bool BuildVolume(Disk &disk, Partition &part, std::string *error);
  EFI_STATUS ConnectController(Controller &controller);
  EFI_STATUS InstallDisk(Disk &disk);
  EFI_STATUS ConnectDisk(Disk &disk);
  EFI_STATUS ConnectPartition(Disk &disk, Partition &part);
  EFI_STATUS InstallFileSystem(EFI_HANDLE handle, FatFileSystem &fs);
  EFI_HANDLE NewAgent(const char *name);
  void InstallDrivers();
  EFI_STATUS InstallHealth(EFI_HANDLE agent);
  static EFI_STATUS EFIAPI GetHealthStatus(EFI_DRIVER_HEALTH_PROTOCOL *This, EFI_HANDLE Controller,
                                           EFI_HANDLE Child, EFI_DRIVER_HEALTH_STATUS *Status,
                                           EFI_DRIVER_HEALTH_HII_MESSAGE **Messages,
                                           EFI_HII_HANDLE *Form);
  static EFI_STATUS EFIAPI Repair(EFI_DRIVER_HEALTH_PROTOCOL *This, EFI_HANDLE Controller,
                                  EFI_HANDLE Child, EFI_DRIVER_HEALTH_REPAIR_NOTIFY Notify);

  Machine &machine_;
  StorageConfig config_;
  std::vector<std::unique_ptr<Controller>> controllers_;
  std::vector<std::unique_ptr<Disk>> disks_;
  std::vector<std::unique_ptr<Health>> health_;
  std::unique_ptr<LegacyBios> legacy_;
  std::vector<std::unique_ptr<LoadFileDevice>> load_files_;
  std::vector<std::vector<uint8_t>> load_file_paths_;
  EFI_HANDLE sata_driver_ = nullptr, nvme_driver_ = nullptr, usb_driver_ = nullptr,
             ata_driver_ = nullptr, legacy_driver_ = nullptr, partition_driver_ = nullptr,
             fat_driver_ = nullptr;
  bool installed_ = false;
};

// The storage of the machine's board: built and installed on the first call (Machine::Build
// makes it), the same object afterwards. Null with a message when the board's storage
// sections are wrong or the media cannot be built.
Storage *InstallStorage(Machine &machine, std::string *error);
// The platform boot manager's connect before it boots: installs the storage when that
// has not happened, then, unless the board says `connect = none`, connects every storage
// controller recursively. False with a message when the storage cannot be installed.
bool ConnectStorage(Machine &machine, std::string *error);
Storage *FindStorage(Machine &machine);
// Drops the machine's storage (the machine's destructor calls it).
void RemoveStorage(Machine &machine);

// The loader behind LoadImage for paths outside firmware volumes. A path that starts with
// a hard-drive node (a short-form boot option) is first expanded to the partition with
// that number and signature. Then the path's device must carry a simple file system and
// the rest of the path be file-path nodes naming a file on it (joined with "\"), or the
// device must carry load file 2 (boot policy false) or load file. EFI_NOT_FOUND when no
// device or file serves the path; `path_size` bounds every read of the path.
EFI_STATUS LoadBootFile(Machine &machine, BOOLEAN boot_policy, const EFI_DEVICE_PATH_PROTOCOL *path,
                        size_t path_size, Images::ResolvedFile *file);
// The partition path a short-form hard-drive path stands for (false when no partition
// with block I/O matches its number, signature type and signature).
bool ExpandHardDrivePath(Machine &machine, const uint8_t *path, size_t path_size,
                         std::vector<uint8_t> *full);

}  // namespace host
