// The system font's glyphs for the graphics console, from the HII database's glyph index.
#include "platform/host/glyph_source.h"

#include <cstring>

#include "platform/host/hii_database.h"
#include "platform/host/hii_services.h"

namespace host {

namespace {

class HiiGlyphSource : public GlyphSource {
 public:
  explicit HiiGlyphSource(Machine &machine) : machine_(machine) {}

  bool Find(char16_t c, GlyphCell *out) override {
    // Looked up on every use: the services may arrive after the console.
    HiiServices *services = FindHiiServices(machine_);
    if (!services) return false;
    const HiiDatabase::Glyph *glyph = services->database().FindGlyph(c);
    if (!glyph || !glyph->rows_left) return false;
    *out = GlyphCell{};
    memcpy(out->left, glyph->rows_left, kGlyphHeight);
    if (glyph->rows_right) {
      out->wide = true;
      memcpy(out->right, glyph->rows_right, kGlyphHeight);
    }
    return true;
  }

 private:
  Machine &machine_;
};

}  // namespace

std::unique_ptr<GlyphSource> MakeHiiGlyphSource(Machine &machine) {
  return std::make_unique<HiiGlyphSource>(machine);
}

}  // namespace host
