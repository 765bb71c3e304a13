// The board's storage: building the media, the simulated storage drivers (bus,
// partition and FAT drivers as connect hooks), and the storage registry of a machine.
#include "platform/host/storage.h"

#include <map>

#include "platform/host/device_path_text.h"
#include "platform/host/machine.h"
#include "platform/host/partition_table_writer.h"
#include "uefi/protocol/block_io.h"
#include "uefi/protocol/disk_info.h"
#include "uefi/protocol/disk_io.h"
#include "uefi/protocol/load_file.h"
#include "uefi/protocol/simple_file_system.h"
#include "uefi/protocol/usb_io.h"

namespace host {

namespace {

// Marks the agent handles of the simulated storage drivers.
EFI_GUID kStorageDriverGuid = {
    0x6E3B5C1A, 0x8D24, 0x4F7B, {0x9C, 0x51, 0x2A, 0x7E, 0x43, 0x0D, 0xB8, 0x96}};

// One Storage per machine, keyed by the machine's address and owned by the map. The entry has to
// go through RemoveStorage before the machine does: another machine at the same address would
// otherwise find it.
std::map<Machine *, std::unique_ptr<Storage>> &Registry() {
  static std::map<Machine *, std::unique_ptr<Storage>> registry;
  return registry;
}

}  // namespace

// A partition's share of the disk and what is built on it. `config` points into the Storage's own
// configuration, whose partition lists therefore must not change once Build has run. `path` backs
// the installed device path, so its buffer must stay where it is while the handle exists.
struct Storage::Partition {
  const PartitionConfig *config = nullptr;
  std::vector<uint8_t> path;
  std::shared_ptr<ByteStore> bytes;
  std::unique_ptr<BlockDevice> block;  // null on a disk without a partition table
  std::unique_ptr<HostDirectoryMirror> mirror;
  std::unique_ptr<FatFileSystem> fs;  // null when the partition holds no volume
  // Null until a connect produces the partition; on a disk without a table it becomes the disk's
  // own handle.
  EFI_HANDLE handle = nullptr;
  bool fs_installed = false;
};

// The disk's media and the protocol devices over them. Build fills everything but the handles, the
// controller link and the started flag, which Install and the connect hooks set later.
struct Storage::Disk {
  const DiskConfig *config = nullptr;
  Controller *controller = nullptr;
  std::shared_ptr<LayeredStore> bytes;
  std::unique_ptr<BlockDevice> block;
  // Null for a disk on the legacy bus.
  std::unique_ptr<DiskInfoDevice> info;
  std::unique_ptr<UsbDevice> usb;
  std::vector<std::unique_ptr<Partition>> partitions;
  std::vector<uint8_t> path;
  EFI_HANDLE handle = nullptr;
  // Keeps a repeated connect from opening the disk for the partition driver again.
  bool partition_driver_started = false;
};

// A controller shared by the disks whose controller device path is the same. `disks` only refers
// to them; the Storage owns them.
struct Storage::Controller {
  std::vector<uint8_t> path;
  EFI_HANDLE handle = nullptr;
  EFI_HANDLE driver = nullptr;
  bool driver_started = false;
  // The worst health among the controller's disks. Anything but healthy stops ConnectController
  // from producing disk handles, until Repair resets it.
  EFI_DRIVER_HEALTH_STATUS health = EfiDriverHealthStatusHealthy;
  std::vector<Disk *> disks;
};

// One per driver agent, not per controller: the entry points pick out the agent's controllers by
// comparing `agent` with each controller's `driver`.
struct Storage::Health {
  EFI_DRIVER_HEALTH_PROTOCOL protocol;  // first: the entry points find the owner
  Storage *owner;
  EFI_HANDLE agent;
};

Storage::Storage(Machine &machine, StorageConfig config)
    : machine_(machine), config_(std::move(config)) {}

// The volumes hold plain pointers to the partitions' mirrors. They are detached first, so that
// nothing done to a volume during teardown is reported to a mirror.
Storage::~Storage() {
  for (auto &d : disks_) {
    for (auto &p : d->partitions) {
      if (p->fs) p->fs->volume().SetObserver(nullptr);
    }
  }
}

Storage::Disk *Storage::FindDisk(const std::string &name) const {
  for (const auto &d : disks_) {
    if (d->config->name == name) return d.get();
  }
  return nullptr;
}

// ---------------------------------------------------------------------------------------
// Media

bool Storage::BuildVolume(Disk &disk, Partition &part, std::string *error) {
  // Success does not mean there is a file system: `part.fs` stays null for content of another kind
  // and for an image that does not mount. False is kept for faults that must stop the build.
  const PartitionConfig &pc = *part.config;
  std::string where = "[disk:" + disk.config->name + ":" + std::to_string(pc.number) + "] ";
  bool read_only = disk.config->read_only;
  if (pc.content == PartitionContent::Directory) {
    FatFormatOptions options;
    options.fat_bits = pc.fat_bits;
    options.label = pc.label;
    options.serial = pc.volume_serial;
    // The new volume is stamped with the simulated machine's clock, not the host's.
    machine_.rtc.GetTime(&options.time, nullptr);
    std::string why;
    if (!FatVolume::Format(*part.bytes, options, &why)) {
      *error = where + "cannot hold a FAT volume: " + why;
      return false;
    }
    // Mounted writable even for a read-only disk, because the import below has to write the files
    // into it.
    std::unique_ptr<FatVolume> volume = FatVolume::Mount(part.bytes, false, &why);
    if (!volume) {
      *error = where + "the new volume does not mount: " + why;
      return false;
    }
    if (!ImportHostDirectory(*volume, pc.content_path, &why)) {
      *error = where + why;
      return false;
    }
    // The files are in place now, so the volume is mounted a second time, read-only, over the same
    // bytes. The writable mount is dropped by the assignment.
    if (read_only) {
      volume = FatVolume::Mount(part.bytes, true, &why);
      if (!volume) {
        *error = where + why;
        return false;
      }
    } else {
      // The observer is attached only after the import; earlier, the import's own writes would be
      // reported to the mirror of the directory they came from.
      part.mirror = std::make_unique<HostDirectoryMirror>(pc.content_path, machine_.log);
      volume->SetObserver(part.mirror.get());
    }
    part.fs = std::make_unique<FatFileSystem>(machine_, std::move(volume));
    machine_.log.Write("storage", "%sFAT volume from the directory %s", where.c_str(),
                       pc.content_path.c_str());
  } else if (pc.content == PartitionContent::FatImage) {
    std::string why;
    std::unique_ptr<FatVolume> volume = FatVolume::Mount(part.bytes, read_only, &why);
    if (!volume) {
      // As a FAT driver does: the partition stays without a file system.
      machine_.log.Write("storage", "%sno FAT volume in %s: %s", where.c_str(),
                         pc.content_path.c_str(), why.c_str());
      return true;
    }
    part.fs = std::make_unique<FatFileSystem>(machine_, std::move(volume));
    machine_.log.Write("storage", "%sFAT volume in the image %s", where.c_str(),
                       pc.content_path.c_str());
  }
  return true;
}

// Builds from the bottom up: an empty sparse store, the image files laid over it, the partition
// table, then the block devices and volumes that read through those layers. Each step relies on
// the one before, so the order must stay.
bool Storage::BuildDisk(Disk &disk, std::string *error) {
  const DiskConfig &c = *disk.config;
  disk.bytes = std::make_shared<LayeredStore>(
      std::make_shared<SparseStore>(c.blocks * BlockDevice::kBlockSize));
  for (const PartitionConfig &p : c.partitions) {
    if (p.content != PartitionContent::FatImage) continue;
    std::string why;
    std::shared_ptr<ByteStore> image = FileImageStore::Open(p.content_path, !c.read_only, &why);
    // An image that cannot be opened for writing gets a second try as read-only. Only when that
    // fails too is it an error, and `why` then tells of the second try.
    if (!image && !c.read_only) {
      image = FileImageStore::Open(p.content_path, false,
                                   &why);  // a read-only file: a read-only volume
      if (image)
        machine_.log.Write("storage", "[disk:%s:%u] the image %s is read-only", c.name.c_str(),
                           p.number, p.content_path.c_str());
    }
    if (!image) {
      *error = "[disk:" + c.name + ":" + std::to_string(p.number) + "] " + why;
      return false;
    }
    // The image must match its partition exactly: 2048 blocks need a file of 2048 * kBlockSize
    // bytes, neither shorter nor longer. A layer the store refuses ends in the same error.
    if (image->size() != p.blocks * BlockDevice::kBlockSize ||
        !disk.bytes->AddLayer(p.start * BlockDevice::kBlockSize, image)) {
      *error = "[disk:" + c.name + ":" + std::to_string(p.number) + "] the image " +
               p.content_path + " does not fill the partition's " + std::to_string(p.blocks) +
               " blocks";
      return false;
    }
  }
  if (!WritePartitionTable(*disk.bytes, c, error)) return false;
  disk.block = std::make_unique<BlockDevice>(disk.bytes, 1, c.removable, c.read_only, false);
  if (c.bus != DiskBus::Legacy) disk.info = std::make_unique<DiskInfoDevice>(c);
  if (c.bus == DiskBus::Usb) disk.usb = std::make_unique<UsbDevice>(machine_.pool, c);
  disk.path = DiskDevicePath(c);
  for (const PartitionConfig &pc : c.partitions) {
    auto part = std::make_unique<Partition>();
    part->config = &pc;
    part->path = PartitionDevicePath(c, pc);
    // Without a table the volume lies on the disk's own bytes and needs no block device of its
    // own. ConnectDisk and PartitionHandle make the same distinction.
    if (c.table == PartitionTable::None) {
      part->bytes = disk.bytes;
    } else {
      // The window shifts offsets: for a partition starting at block 2048, its byte 0 is the
      // disk's byte 2048 * kBlockSize. Writes on either side show on the other, as both use one
      // store.
      part->bytes = std::make_shared<WindowStore>(disk.bytes, pc.start * BlockDevice::kBlockSize,
                                                  pc.blocks * BlockDevice::kBlockSize);
      part->block = std::make_unique<BlockDevice>(part->bytes, 1, c.removable, c.read_only, true);
    }
    if (!BuildVolume(disk, *part, error)) return false;
    disk.partitions.push_back(std::move(part));
  }
  return true;
}

// Stops at the first disk that fails, leaving that disk out of `disks_`. Nothing is installed in
// the machine yet; that is Install's part and needs this to have succeeded.
bool Storage::Build(std::string *error) {
  for (const DiskConfig &c : config_.disks) {
    auto disk = std::make_unique<Disk>();
    disk->config = &c;
    if (!BuildDisk(*disk, error)) return false;
    disks_.push_back(std::move(disk));
  }
  return true;
}

// ---------------------------------------------------------------------------------------
// Drivers

EFI_HANDLE Storage::NewAgent(const char *name) {
  // A null handle asks the database for a new one. The marker protocol has no interface; it only
  // gives the handle something to carry.
  EFI_HANDLE h = nullptr;
  machine_.protocols.Install(&h, &kStorageDriverGuid, nullptr);
  machine_.log.Write("storage", "%s driver: handle %llu", name,
                     (unsigned long long)machine_.protocols.HandleId(h));
  return h;
}

// The simulated storage drivers' image handles: the agents of their opens.
void Storage::InstallDrivers() {
  sata_driver_ = NewAgent("SATA (AHCI) bus");
  nvme_driver_ = NewAgent("NVM Express bus");
  usb_driver_ = NewAgent("USB mass storage");
  ata_driver_ = NewAgent("IDE bus");
  legacy_driver_ = NewAgent("legacy BIOS block I/O");
  partition_driver_ = NewAgent("partition");
  fat_driver_ = NewAgent("FAT file system");
}

// Puts the controllers, health protocols, legacy BIOS and image rules into the machine. No disk
// handle appears here: those come from the connect hooks. `installed_` is set at the very end, so
// a second call after success does nothing.
bool Storage::Install(std::string *error) {
  if (installed_) return true;
  if (!disks_.empty()) InstallDrivers();

  for (auto &disk : disks_) {
    // Disks are grouped by comparing the bytes of their controller paths. Two disks with equal
    // paths share one controller, and the bus of the first one chooses its driver.
    std::vector<uint8_t> path = ControllerDevicePath(*disk->config);
    Controller *controller = nullptr;
    for (auto &c : controllers_) {
      if (c->path == path) controller = c.get();
    }
    if (!controller) {
      controllers_.push_back(std::make_unique<Controller>());
      controller = controllers_.back().get();
      controller->path = path;
      switch (disk->config->bus) {
        case DiskBus::Sata:
          controller->driver = sata_driver_;
          break;
        case DiskBus::Nvme:
          controller->driver = nvme_driver_;
          break;
        case DiskBus::Usb:
          controller->driver = usb_driver_;
          break;
        case DiskBus::Ata:
          controller->driver = ata_driver_;
          break;
        case DiskBus::Legacy:
          controller->driver = legacy_driver_;
          break;
      }
      EFI_STATUS s = machine_.protocols.Install(&controller->handle, &gEfiDevicePathProtocolGuid,
                                                controller->path.data());
      if (EFI_ERROR(s)) {
        *error = "the controller " + DevicePathText(path.data(), path.size()) +
                 " cannot be installed: " + StatusText(s);
        return false;
      }
      // The hook keeps a raw pointer to the controller. That holds while `controllers_` grows,
      // because the vector moves the owning pointers and not the controllers.
      machine_.protocols.SetConnectHook(controller->handle,
                                        [this, controller](EFI_HANDLE, EFI_DEVICE_PATH_PROTOCOL *) {
                                          return ConnectController(*controller);
                                        });
    }
    disk->controller = controller;
    controller->disks.push_back(disk.get());
    EFI_DRIVER_HEALTH_STATUS health =
        disk->config->health == DriveHealth::Failed           ? EfiDriverHealthStatusFailed
        : disk->config->health == DriveHealth::RepairRequired ? EfiDriverHealthStatusRepairRequired
                                                              : EfiDriverHealthStatusHealthy;
    // Relies on the order of the UEFI enum, where repair required is below failed. Disks that are
    // healthy, repair-required and failed leave the controller failed, whatever their order.
    if (health > controller->health) controller->health = health;
  }
  // Runs after the loop over the disks, since only then is each controller's health final.
  // InstallHealth ignores a driver it has already served.
  for (auto &c : controllers_) {
    if (c->health == EfiDriverHealthStatusHealthy) continue;
    EFI_STATUS s = InstallHealth(c->driver);
    if (EFI_ERROR(s)) {
      *error = "driver health cannot be installed: " + StatusText(s);
      return false;
    }
  }

  if (config_.legacy_present) {
    // The callback looks the disk up at the time of the call, so it gives null until the disk has
    // been connected, and for legacy disks and unknown names.
    legacy_ = std::make_unique<LegacyBios>(
        machine_, config_, [this](const std::string &name) -> EFI_HANDLE {
          Disk *d = FindDisk(name);
          return d && d->config->bus != DiskBus::Legacy ? d->handle : nullptr;
        });
    if (!legacy_->Install(error)) return false;
  }

  Machine *m = &machine_;
  machine_.images.AddPathResolver(
      [m](BOOLEAN boot_policy, const EFI_DEVICE_PATH_PROTOCOL *path, size_t size,
          Images::ResolvedFile *file) { return LoadBootFile(*m, boot_policy, path, size, file); });
  for (const ImageRule &rule : config_.image_rules) {
    if (rule.kind == ImageRule::LoadFailure) {
      machine_.images.SetLoadFailure(rule.match, rule.status);
    } else {
      Images::Outcome outcome;
      outcome.kind = rule.take_over ? Images::Outcome::TakeOver : Images::Outcome::Return;
      outcome.status = rule.status;
      machine_.images.SetOutcome(rule.match, outcome);
    }
  }
  installed_ = true;
  machine_.log.Write("storage", "%zu disks on %zu controllers", disks_.size(), controllers_.size());
  return true;
}

// A controller that fails does not keep the others from being connected. The result is the last
// error met: a failure followed by a success still returns the failure.
EFI_STATUS Storage::ConnectAll() {
  EFI_STATUS result = EFI_SUCCESS;
  for (auto &c : controllers_) {
    EFI_STATUS s = machine_.protocols.Connect(c->handle, nullptr, nullptr, TRUE);
    if (EFI_ERROR(s)) result = s;
  }
  return result;
}

// The bus driver: one disk handle per disk on the controller (none while the controller
// is unhealthy: the driver holds it but produces nothing).
EFI_STATUS Storage::ConnectController(Controller &controller) {
  ProtocolDb &db = machine_.protocols;
  // Comes before the health check, so that an unhealthy controller is held by its driver too. The
  // flag limits the open to the first connect.
  if (!controller.driver_started) {
    void *unused;
    db.Open(controller.handle, &gEfiDevicePathProtocolGuid, &unused, controller.driver,
            controller.handle, EFI_OPEN_PROTOCOL_BY_DRIVER);
    controller.driver_started = true;
  }
  if (controller.health != EfiDriverHealthStatusHealthy) return EFI_DEVICE_ERROR;
  for (Disk *disk : controller.disks) {
    // Disks that already have a handle are skipped, so a connect can be repeated and goes on with
    // those still missing, for instance after a failed install.
    if (disk->handle) continue;
    EFI_STATUS s = InstallDisk(*disk);
    if (EFI_ERROR(s)) return s;
  }
  return EFI_SUCCESS;
}

// Publishes the disk's protocols on a new handle, records it as a child of the controller and
// gives it the hook that looks for partitions. Must follow Install, which sets `disk.controller`.
EFI_STATUS Storage::InstallDisk(Disk &disk) {
  ProtocolDb &db = machine_.protocols;
  std::vector<ProtocolDb::Pair> pairs = {{&gEfiDevicePathProtocolGuid, disk.path.data()},
                                         {&gEfiBlockIoProtocolGuid, disk.block->block_io()},
                                         {&gEfiDiskIoProtocolGuid, disk.block->disk_io()}};
  if (disk.info) pairs.push_back({&gEfiDiskInfoProtocolGuid, disk.info->protocol()});
  if (disk.usb) pairs.push_back({&gEfiUsbIoProtocolGuid, disk.usb->protocol()});
  EFI_STATUS s = db.InstallMultiple(&disk.handle, pairs);
  if (EFI_ERROR(s)) {
    machine_.log.Write("storage", "disk %s not installed: %s", disk.config->name.c_str(),
                       StatusText(s).c_str());
    // Null marks the disk as not produced, which lets the next connect of the controller try
    // again.
    disk.handle = nullptr;
    return s;
  }
  void *unused;
  // Opened for the disk's handle as child controller, the UEFI way to record that this handle was
  // produced from the controller's.
  db.Open(disk.controller->handle, &gEfiDevicePathProtocolGuid, &unused, disk.controller->driver,
          disk.handle, EFI_OPEN_PROTOCOL_BY_CHILD_CONTROLLER);
  if (disk.usb)
    db.Open(disk.handle, &gEfiUsbIoProtocolGuid, &unused, usb_driver_, disk.handle,
            EFI_OPEN_PROTOCOL_BY_DRIVER);
  Disk *d = &disk;
  db.SetConnectHook(disk.handle,
                    [this, d](EFI_HANDLE, EFI_DEVICE_PATH_PROTOCOL *) { return ConnectDisk(*d); });
  machine_.log.Write("storage", "disk %s at %s (%llu blocks)", disk.config->name.c_str(),
                     DevicePathText(disk.path.data(), disk.path.size()).c_str(),
                     (unsigned long long)disk.config->blocks);
  return EFI_SUCCESS;
}

// Shared by volumes on a partition handle and on a whole disk. The FAT driver takes disk I/O
// first, then the file system protocol is added to the same handle.
EFI_STATUS Storage::InstallFileSystem(EFI_HANDLE handle, FatFileSystem &fs) {
  ProtocolDb &db = machine_.protocols;
  void *unused;
  EFI_STATUS s = db.Open(handle, &gEfiDiskIoProtocolGuid, &unused, fat_driver_, handle,
                         EFI_OPEN_PROTOCOL_BY_DRIVER);
  // Already started means that this driver holds the handle from an earlier attempt; the protocol
  // may still be absent, so the install goes on.
  if (EFI_ERROR(s) && s != EFI_ALREADY_STARTED) return s;
  return db.Install(&handle, &gEfiSimpleFileSystemProtocolGuid, fs.protocol());
}

// The partition driver: one handle per partition of the table.
EFI_STATUS Storage::ConnectDisk(Disk &disk) {
  ProtocolDb &db = machine_.protocols;
  // No table, so no child handles: the file system goes straight onto the disk's handle, and the
  // partition driver never opens the disk. Without a mounted volume there is nothing to drive.
  if (disk.config->table == PartitionTable::None) {
    if (disk.partitions.empty() || !disk.partitions[0]->fs) return EFI_UNSUPPORTED;
    Partition &whole = *disk.partitions[0];
    if (!whole.fs_installed) {
      EFI_STATUS s = InstallFileSystem(disk.handle, *whole.fs);
      if (EFI_ERROR(s)) return s;
      whole.fs_installed = true;
      whole.handle = disk.handle;
    }
    return EFI_SUCCESS;
  }
  if (disk.partitions.empty()) return EFI_UNSUPPORTED;
  void *unused;
  if (!disk.partition_driver_started) {
    db.Open(disk.handle, &gEfiDiskIoProtocolGuid, &unused, partition_driver_, disk.handle,
            EFI_OPEN_PROTOCOL_BY_DRIVER);
    disk.partition_driver_started = true;
  }
  for (auto &p : disk.partitions) {
    // Makes a repeated connect harmless: after a failure at the third partition, the next call
    // passes over the first two and resumes at the third.
    if (p->handle) continue;
    EFI_STATUS s = db.InstallMultiple(&p->handle, {{&gEfiDevicePathProtocolGuid, p->path.data()},
                                                   {&gEfiBlockIoProtocolGuid, p->block->block_io()},
                                                   {&gEfiDiskIoProtocolGuid, p->block->disk_io()}});
    if (EFI_ERROR(s)) {
      p->handle = nullptr;
      return s;
    }
    db.Open(disk.handle, &gEfiDiskIoProtocolGuid, &unused, partition_driver_, p->handle,
            EFI_OPEN_PROTOCOL_BY_CHILD_CONTROLLER);
    // The hook needs the partition itself, not the loop's reference to its owning pointer, which
    // is gone when the hook runs.
    Partition *part = p.get();
    Disk *d = &disk;
    db.SetConnectHook(p->handle, [this, d, part](EFI_HANDLE, EFI_DEVICE_PATH_PROTOCOL *) {
      return ConnectPartition(*d, *part);
    });
  }
  return EFI_SUCCESS;
}

// The FAT driver.
EFI_STATUS Storage::ConnectPartition(Disk &, Partition &part) {
  // A partition without a volume keeps its block and disk I/O protocols but gets no file system.
  if (!part.fs) return EFI_UNSUPPORTED;
  if (part.fs_installed) return EFI_SUCCESS;
  EFI_STATUS s = InstallFileSystem(part.handle, *part.fs);
  if (!EFI_ERROR(s)) part.fs_installed = true;
  return s;
}

// ---------------------------------------------------------------------------------------
// Driver health

EFI_STATUS Storage::InstallHealth(EFI_HANDLE agent) {
  // Several unhealthy controllers can share a driver, whose handle can carry this protocol only
  // once; a later request for the same agent succeeds without installing.
  for (auto &h : health_) {
    if (h->agent == agent) return EFI_SUCCESS;
  }
  health_.push_back(std::make_unique<Health>());
  Health &h = *health_.back();
  h.protocol.GetHealthStatus = &Storage::GetHealthStatus;
  h.protocol.Repair = &Storage::Repair;
  h.owner = this;
  h.agent = agent;
  return machine_.protocols.Install(&h.agent, &gEfiDriverHealthProtocolGuid, &h.protocol);
}

// Answers for one controller, or for all of the driver's when ControllerHandle is null. With one
// controller needing repair and another failed, null gives failed while the first one's handle
// gives repair required. A handle the driver does not manage leaves *Status unwritten.
EFI_STATUS EFIAPI Storage::GetHealthStatus(EFI_DRIVER_HEALTH_PROTOCOL *This,
                                           EFI_HANDLE ControllerHandle, EFI_HANDLE,
                                           EFI_DRIVER_HEALTH_STATUS *Status,
                                           EFI_DRIVER_HEALTH_HII_MESSAGE **Messages,
                                           EFI_HII_HANDLE *Form) {
  if (!This || !Status) return EFI_INVALID_PARAMETER;
  Health *h = reinterpret_cast<Health *>(This);
  if (Messages) *Messages = nullptr;
  if (Form) *Form = nullptr;
  bool found = false;
  EFI_DRIVER_HEALTH_STATUS worst = EfiDriverHealthStatusHealthy;
  for (auto &c : h->owner->controllers_) {
    if (c->driver != h->agent || (ControllerHandle && c->handle != ControllerHandle)) continue;
    found = true;
    if (c->health > worst) worst = c->health;
  }
  if (ControllerHandle && !found) return EFI_UNSUPPORTED;
  *Status = worst;
  return EFI_SUCCESS;
}

// Needs a specific controller; a null handle matches none and is unsupported. A failed controller
// cannot be repaired, and a healthy one returns success without a notification.
EFI_STATUS EFIAPI Storage::Repair(EFI_DRIVER_HEALTH_PROTOCOL *This, EFI_HANDLE ControllerHandle,
                                  EFI_HANDLE, EFI_DRIVER_HEALTH_REPAIR_NOTIFY Notify) {
  if (!This) return EFI_INVALID_PARAMETER;
  Health *h = reinterpret_cast<Health *>(This);
  for (auto &c : h->owner->controllers_) {
    if (c->driver != h->agent || c->handle != ControllerHandle) continue;
    if (c->health == EfiDriverHealthStatusFailed) return EFI_DEVICE_ERROR;
    if (c->health == EfiDriverHealthStatusRepairRequired) {
      // The repair is a single step, reported as one of one, and so complete.
      if (Notify) Notify(1, 1);
      // Must come before the Connect below: ConnectController refuses while the health is anything
      // else, and the disks would not appear.
      c->health = EfiDriverHealthStatusHealthy;
      h->owner->machine_.log.Write("storage", "controller %s repaired",
                                   DevicePathText(c->path.data(), c->path.size()).c_str());
      h->owner->machine_.protocols.Connect(c->handle, nullptr, nullptr, TRUE);
    }
    return EFI_SUCCESS;
  }
  return EFI_UNSUPPORTED;
}

// ---------------------------------------------------------------------------------------
// Host side

EFI_HANDLE Storage::ControllerHandle(const std::string &name) const {
  // Null for an unknown name, and also before Install has assigned the disk to a controller.
  Disk *d = FindDisk(name);
  return d && d->controller ? d->controller->handle : nullptr;
}

EFI_HANDLE Storage::DiskHandle(const std::string &name) const {
  Disk *d = FindDisk(name);
  return d ? d->handle : nullptr;
}

// On a disk without a table the volume's protocols sit on the disk's handle, so that is returned.
// In both cases the result is null until the connect that creates the handle.
EFI_HANDLE Storage::PartitionHandle(const std::string &name, uint32_t number) const {
  Disk *d = FindDisk(name);
  if (!d) return nullptr;
  for (const auto &p : d->partitions) {
    if (p->config->number == number)
      return d->config->table == PartitionTable::None ? d->handle : p->handle;
  }
  return nullptr;
}

// Does not depend on any connect: the volume exists once Build is done. The pointer belongs to the
// Storage, and null also stands for a partition without a volume.
FatVolume *Storage::Volume(const std::string &name, uint32_t number) {
  Disk *d = FindDisk(name);
  if (!d) return nullptr;
  for (const auto &p : d->partitions) {
    if (p->config->number == number) return p->fs ? &p->fs->volume() : nullptr;
  }
  return nullptr;
}

ByteStore *Storage::DiskBytes(const std::string &name) {
  Disk *d = FindDisk(name);
  return d ? d->bytes.get() : nullptr;
}

// Refused for an unknown disk and for one not configured as removable. The disk and its partitions
// have separate block devices, so each must be told, or a partition would go on showing media that
// the disk has lost.
bool Storage::SetMediaPresent(const std::string &name, bool present) {
  Disk *d = FindDisk(name);
  if (!d || !d->config->removable) return false;
  d->block->SetMediaPresent(present);
  for (auto &p : d->partitions) {
    if (p->block) p->block->SetMediaPresent(present);
  }
  return true;
}

EFI_HANDLE Storage::AddLoadFileDevice(const std::vector<uint8_t> &device_path,
                                      const std::u16string &file_name, std::vector<uint8_t> bytes) {
  load_files_.push_back(std::make_unique<LoadFileDevice>(file_name, std::move(bytes)));
  // The path's copy is kept because the installed interface is a pointer to its bytes; the
  // caller's vector may be gone long before the handle.
  load_file_paths_.push_back(device_path);
  EFI_HANDLE h = nullptr;
  EFI_STATUS s = machine_.protocols.InstallMultiple(
      &h, {{&gEfiDevicePathProtocolGuid, load_file_paths_.back().data()},
           {&gEfiLoadFileProtocolGuid, load_files_.back()->protocol()}});
  return EFI_ERROR(s) ? nullptr : h;
}

// ---------------------------------------------------------------------------------------
// The machine's storage

Storage *FindStorage(Machine &machine) {
  auto it = Registry().find(&machine);
  return it == Registry().end() ? nullptr : it->second.get();
}

// Returns the machine's storage, creating it on the first call. `error` may be null here, which is
// why the steps write to the local `why` instead.
Storage *InstallStorage(Machine &machine, std::string *error) {
  if (Storage *existing = FindStorage(machine)) return existing;
  StorageConfig config;
  std::string why;
  if (!ParseStorageConfig(machine.options().board, &config, &why)) {
    if (error) *error = why;
    return nullptr;
  }
  auto storage = std::make_unique<Storage>(machine, std::move(config));
  if (!storage->Build(&why) || !storage->Install(&why)) {
    if (error) *error = why;
    return nullptr;
  }
  Storage *raw = storage.get();
  // Registered only once building and installing have both succeeded, so FindStorage never returns
  // a storage that is half set up.
  Registry()[&machine] = std::move(storage);
  return raw;
}

// False only when there is no storage to connect. A controller that fails to connect, such as an
// unhealthy one, is a legitimate state of the board: it is logged and the result stays true.
bool ConnectStorage(Machine &machine, std::string *error) {
  Storage *storage = InstallStorage(machine, error);
  if (!storage) return false;
  if (storage->config().connect_all) {
    EFI_STATUS s = storage->ConnectAll();
    machine.log.Write("storage", "storage controllers connected: %s", StatusText(s).c_str());
  }
  return true;
}

// Destroys the storage along with its media, so pointers obtained from it end here. Without an
// entry for the machine nothing happens.
void RemoveStorage(Machine &machine) {
  Registry().erase(&machine);
}

}  // namespace host
