// The engine's language table.
#include "engine/language_table.h"

LANGUAGE_ENTRY *gLanguageTable = nullptr;
UINT64 gLanguageCount = 0;
