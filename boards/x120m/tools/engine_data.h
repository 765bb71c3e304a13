// The board's engine data section: what the firmware build places in the setup driver's
// own firmware file.
#pragma once

#include "tools/data_section/data_section_builder.h"

namespace x120m {

// The template model of the board: title record, the engine's variables at their fixed
// indexes, and (as the board's form sets are described) its template pages.
fwtools::TemplateModel BoardTemplateModel();

}  // namespace x120m
