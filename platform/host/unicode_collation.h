// The Unicode collation protocols of the simulated machine (both versions share one set
// of functions; see unicode_collation.cpp).
#pragma once

#include "uefi/protocol/unicode_collation.h"

namespace host {

// Fills a protocol table: version 2 answers SupportedLanguages "en", version 1 "eng".
void InitUnicodeCollation(EFI_UNICODE_COLLATION_PROTOCOL *protocol, bool version2);

}  // namespace host
