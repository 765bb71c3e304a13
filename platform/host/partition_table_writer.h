// Writes a disk's partition table as its description gives it: for GPT the protective
// MBR, the primary header at LBA 1 with its 128 entries at LBA 2-33, and the backup
// entries and header at the end of the disk, with their CRC-32s (UEFI 2.x chapter 5);
// for MBR the boot record with the disk signature and up to four primary records
// (LBA addressing; the CHS fields hold the "beyond 1024 cylinders" marker).
#pragma once

#include <string>

#include "platform/host/byte_store.h"
#include "platform/host/storage_config.h"

namespace host {

bool WritePartitionTable(ByteStore &disk_bytes, const DiskConfig &disk, std::string *error);

}  // namespace host
