// GUIDs in their registry text form (8-4-4-4-12 hex digits, optionally in braces) for
// the build tools' command lines and messages.
#pragma once

#include <string>

#include "uefi/base.h"

namespace fwtools {

// Parses "8C8CE578-8A3D-4F1C-9935-896185C32DD3" (braces allowed); false when malformed.
bool ParseGuidText(const std::string &text, EFI_GUID *guid);
// Upper-case text form without braces.
std::string GuidText(const EFI_GUID &guid);

}  // namespace fwtools
