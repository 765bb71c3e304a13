// The platform boot manager's default boot options: what a board's firmware registers
// when NVRAM holds no boot options at all (no Boot#### variable and no BootOrder), as
// after a cleared NVRAM or on a board whose factory settings name none. Without them the
// setup driver's handshake would find nothing to boot and wait for ever.
//
// Once the storage is connected, every device that carries a simple file system is
// looked at, in the order the handle database holds them (the order the controllers
// are connected in, the board's disk order). For each device, in this order:
//   - on an EFI system partition (GPT type C12A7328-F81F-11D2-BA4B-00A0C93EC93B, or MBR
//     type 0xEF): each operating-system loader under \EFI\<vendor>\, that is each file
//     named *.efi (any case) directly in a vendor directory other than \EFI\BOOT that is
//     a valid x64 PE32+ EFI application; vendors and files in the order of their upper-
//     case names. Description "<vendor>\<file> (<device>)";
//   - on any device: the removable-media file \EFI\BOOT\BOOTX64.EFI when it is there.
//     Description "UEFI: <device>".
// <device> is the disk's model (its board name when it has none), followed by
// ", Partition N" for a partition of a partitioned disk; a device the board's storage
// does not know is named by its device-path text.
//
// Each option becomes Boot#### (numbers from 0000 up, in that order) holding an
// EFI_LOAD_OPTION with LOAD_OPTION_ACTIVE, the description and the device path of the
// file (the device's path, a file-path node, the end), written non-volatile with boot
// service and runtime access; BootOrder then lists them in the same order. A store that
// already holds any boot option, or a BootOrder, is left alone.
#pragma once

#include <string>

namespace host {

class Machine;

// Registers the default boot options when the machine's variables hold none (above).
// True when there was nothing to do or every variable was written; false with a message
// when a variable write failed.
bool RegisterDefaultBootOptions(Machine &machine, std::string *error);

}  // namespace host
