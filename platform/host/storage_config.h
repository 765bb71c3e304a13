// The board's storage, as its description gives it: disks on their buses with partition
// tables and partitions, what each partition holds, the legacy BIOS's BBS table, and the
// rules for what loaded images do. Read from these board.ini sections (keys are given
// once unless said otherwise; numbers decimal or 0x hex; GUIDs in registry form):
//
//   [storage]
//     disks = NAME ...             the disks, in the order their controllers appear
//     connect = all | none         all (default): the platform connects every storage
//                                  controller before it calls the boot manager; none:
//                                  disks appear only when a controller is connected
//   [disk:NAME]                    one disk (NAME: letters, digits, '-' and '_')
//     bus = sata | nvme | usb | ata | legacy
//     pci = D.F [D.F ...]          the PCI path from the root bridge: bridges first, the
//                                  controller last (device.function of each)
//     port = N                     sata: HBA port; usb: the parent hub port; nvme: the
//                                  namespace id (default 1)
//     channel = 0|1, device = 0|1  ata: primary/secondary, master/slave
//     location = B.D.F             legacy: the PCI bus, device and function of its
//                                  controller; drive = 0xNN its INT 13h drive number
//     blocks = N                   size in 512-byte blocks
//     removable = yes|no           default: yes for usb, else no
//     read-only = yes|no
//     model, serial, firmware      identification strings (IDENTIFY, INQUIRY, USB strings)
//     vendor-id, product-id        usb: the device descriptor's ids; manufacturer = TEXT
//     eui64 = 0xN                  nvme: the namespace's IEEE EUI-64
//     table = gpt | mbr | none     none: one file system over the whole disk
//     disk-guid = GUID             gpt (default: made from the disk's name)
//     signature = 0xN              mbr disk signature (default: made from the disk's name)
//     health = healthy | repair-required | failed   what the disk's bus driver reports
//                                  of its controller through driver health; until it is
//                                  repaired the controller produces no disks (a repair
//                                  connects it; a failed one cannot be repaired)
//   [disk:NAME:N]                  partition N (1-based: the GPT entry or MBR record)
//     type = esp | basic-data | fat12 | fat16 | fat32 | GUID (gpt) | 0xNN (mbr)
//     start = LBA                  default: the first 1 MiB boundary after the previous
//     blocks = N | rest            size; rest: up to the last usable block
//     guid = GUID                  gpt unique partition GUID (default: the disk GUID with
//                                  the partition number added to its last byte)
//     name = TEXT                  gpt partition name
//     content = none | dir:PATH | fat:PATH   nothing (raw blocks); a host directory shown
//                                  as a FAT volume built at every boot (writes go to the
//                                  directory as they happen); a FAT image file (the
//                                  partition's bytes; writes go to the file); PATH is
//                                  relative to the board directory
//     label = TEXT, fat = 12|16|32, volume-serial = 0xN   for dir content (a FAT label
//                                  holds at most 11 characters)
//     files = PATH=MODULE ...      build time only: the OS-loader images the board's
//                                  media tool writes into a dir content (ignored here)
//   [legacy]
//     present = yes|no             installs the legacy BIOS protocol (default yes when
//                                  there is a [bbs:N] section)
//     fail-status = STATUS         what LegacyBoot returns when no device boots
//                                  (default EFI_DEVICE_ERROR)
//   [bbs:N]                        BBS table entry N (gaps are ignored entries)
//     type = floppy | hdd | cdrom | pcmcia | usb | network | bev | 0xNN
//     description, manufacturer    the entry's strings (in the legacy region)
//     disk = NAME                  the device: its handle goes into the entry, and its
//                                  location and drive number are the defaults below
//     location = B.D.F, class = 0xNN, subclass = 0xNN, drive = 0xNN
//     priority = N                 the starting boot priority (default 0xFFFE)
//     boots = yes|no               yes (default): LegacyBoot of this device ends the boot
//   [images]
//     outcome = take-over MATCH | STATUS MATCH   (repeatable) what a started foreign image
//                                  whose device-path text holds MATCH does: take over the
//                                  machine (the default) or return STATUS
//     load-failure = STATUS MATCH  (repeatable) LoadImage of such a path fails with STATUS
//
// STATUS is an EFI_... name (EFI_SUCCESS, EFI_LOAD_ERROR, EFI_NOT_FOUND, ...) or a number.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/host/board.h"

namespace host {

enum class DiskBus { Sata, Nvme, Usb, Ata, Legacy };
enum class PartitionTable { Gpt, Mbr, None };
enum class PartitionContent { None, Directory, FatImage };
enum class DriveHealth { Healthy, RepairRequired, Failed };

struct PartitionConfig {
  uint32_t number = 0;
  uint64_t start = 0;  // LBA
  uint64_t blocks = 0;
  EFI_GUID type_guid{};  // gpt
  uint8_t mbr_type = 0;  // mbr
  EFI_GUID unique_guid{};
  std::u16string gpt_name;
  PartitionContent content = PartitionContent::None;
  std::string content_path;  // absolute
  std::u16string label;
  int fat_bits = 0;
  uint32_t volume_serial = 0;
};

struct DiskConfig {
  std::string name;
  DiskBus bus = DiskBus::Sata;
  std::vector<std::pair<uint8_t, uint8_t>> pci;  // (device, function) from the root
  uint32_t port = 0;
  uint8_t ata_channel = 0, ata_device = 0;
  uint8_t location_bus = 0, location_device = 0, location_function = 0;
  uint8_t drive_number = 0;
  uint64_t blocks = 0;
  bool removable = false;
  bool read_only = false;
  std::string model, serial, firmware = "1.00";
  uint16_t usb_vendor = 0, usb_product = 0;
  std::string manufacturer;
  uint64_t eui64 = 0;
  PartitionTable table = PartitionTable::Gpt;
  EFI_GUID disk_guid{};
  uint32_t mbr_signature = 0;
  DriveHealth health = DriveHealth::Healthy;
  std::vector<PartitionConfig> partitions;  // by number
};

struct BbsConfig {
  uint16_t index = 0;
  uint16_t type = 0;
  uint16_t priority = 0xFFFE;
  std::string description, manufacturer;
  std::string disk;  // "" when the entry names no disk
  uint8_t bus = 0, device = 0, function = 0;
  uint8_t class_code = 0, subclass = 0;
  uint8_t drive_number = 0;
  bool boots = true;
};

struct ImageRule {
  enum Kind { Outcome, LoadFailure } kind = Outcome;
  bool take_over = true;  // Outcome
  EFI_STATUS status = EFI_SUCCESS;
  std::string match;
};

struct StorageConfig {
  std::vector<DiskConfig> disks;
  bool connect_all = true;
  bool legacy_present = false;
  EFI_STATUS legacy_fail_status = EFIERR(7);  // EFI_DEVICE_ERROR
  std::vector<BbsConfig> bbs;                 // by index, gaps filled with ignored entries
  std::vector<ImageRule> image_rules;
};

// Reads the sections above from the board's keys. False with a message naming the
// section and key when something is wrong: unknown keys and sections are refused too.
bool ParseStorageConfig(const BoardDescription &board, StorageConfig *config, std::string *error);

// Helpers shared with the board's build tools.
bool ParseStatusName(const std::string &text, EFI_STATUS *status);
const DiskConfig *FindDisk(const StorageConfig &config, const std::string &name);

// Device paths of the storage (each with its end node).
std::vector<uint8_t> ControllerDevicePath(const DiskConfig &disk);
std::vector<uint8_t> DiskDevicePath(const DiskConfig &disk);
std::vector<uint8_t> PartitionDevicePath(const DiskConfig &disk, const PartitionConfig &part);
// Single nodes (without an end node).
std::vector<uint8_t> HardDriveNode(const DiskConfig &disk, const PartitionConfig &part);
std::vector<uint8_t> FilePathNode(const std::u16string &path);
std::vector<uint8_t> UsbWwidNode(const DiskConfig &disk);
std::vector<uint8_t> UsbClassNode(uint16_t vendor, uint16_t product, uint8_t cls, uint8_t subclass,
                                  uint8_t protocol);
std::vector<uint8_t> BbsNode(uint16_t device_type, const std::string &description);
// `nodes` one after another, then the end node.
std::vector<uint8_t> JoinDevicePath(const std::vector<std::vector<uint8_t>> &nodes);
// The path without its end node.
std::vector<uint8_t> DevicePathWithoutEnd(const std::vector<uint8_t> &path);

}  // namespace host
