// The default stores of a board: "StdDefaults" and "MfgDefaults" as other firmware leaves
// them, built from the defaults of the board's forms. Each is an "NVAR" store image with
// one variable per buffer or EFI varstore of the forms (its GUID and name), holding the
// varstore's bytes with the standard (or manufacturing) defaults of its questions laid in.
// A question without a manufacturing default takes its standard one there, as the setup
// engine's form model does.
#pragma once

#include <string>
#include <vector>

#include "tools/nvar/nvar_store.h"
#include "tools/ifr/model/hii_forms_driver.h"

namespace fwtools {

// Vendor GUID of "StdDefaults" and "MfgDefaults".
inline constexpr EFI_GUID kDefaultStoreVariableGuid = {
    0x4599D26F, 0x1A11, 0x49B8, {0xB9, 0x1F, 0x85, 0x87, 0x45, 0xCF, 0xF8, 0x24}};
// Their attributes: non-volatile, boot-service access (other firmware writes them; the
// operating system has no business with them).
inline constexpr uint32_t kDefaultStoreAttributes = 3;

// The store image of one default class over every buffer and EFI varstore of the lists.
NvarImage BuildFormDefaultStore(const std::vector<Bytes> &package_lists, DefaultClass which);

// The two NVRAM seed lines ("GUID NAME ATTRIBUTES hex:...") of StdDefaults and MfgDefaults.
std::vector<std::string> FormDefaultStoreSeedLines(const std::vector<Bytes> &package_lists);

}  // namespace fwtools
