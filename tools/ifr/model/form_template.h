// The template of the form model that the engine data section holds for a board's own form
// sets: the pages, controls, variables and form sets the parser makes of them, with the
// question and condition pointers turned into offsets, and the length of each form set's
// forms package. It is made by running the product's own parser over the package lists on
// a scratch simulated machine, so a template page is exactly the page the parser would
// make; the engine takes such a page over as long as its forms package keeps that length.
#pragma once

#include <string>
#include <vector>

#include "tools/data_section/data_section_builder.h"
#include "tools/hii/package_writer.h"

namespace fwtools {

// Adds the pages, controls, variables, form sets and package lengths of `package_lists` to
// `model`, which holds the engine's own part (its variables at their fixed indexes, the
// root page and the root page's form set). The root page gets one entry per top page.
// No simulated machine may exist while this runs (it makes its own). False with a message
// when the package lists cannot be registered or parsed.
bool DeriveFormTemplate(TemplateModel *model, const std::vector<Bytes> &package_lists, std::string *error);

// Makes an engine data section's tables the form model's template (and current tables), as
// the engine's start-up does; the section must outlive the model.
void UseTemplateSection(Bytes &section);

// The device path GUID of the scratch driver whose package lists DeriveFormTemplate parses.
extern const EFI_GUID kTemplateDriverGuid;

}  // namespace fwtools
