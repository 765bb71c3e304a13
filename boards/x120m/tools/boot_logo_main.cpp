// x120m-logo: draws the board's quiet-boot logo and writes it as a 24-bit BMP.
//
//   x120m-logo --out FILE [--font FILE.ttf] [--width N] [--height N] [--text-pixels N]
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "boards/x120m/tools/boot_logo_image.h"

// Reads option and value pairs, has the logo drawn and encoded in memory, then writes the BMP to
// the path given by --out. The output file is opened only after drawing succeeds, so a bad size or
// font leaves an existing file alone. Exit code 2 means wrong usage, 1 a failed drawing or write.
int main(int argc, char **argv) {
  x120m::BootLogoOptions options;
  std::string out_path;
  for (int i = 1; i < argc; i++) {
    std::string opt = argv[i];
    if (i + 1 >= argc) {
      fprintf(stderr, "x120m-logo: %s needs a value\n", opt.c_str());
      return 2;
    }
    std::string value = argv[++i];
    if (opt == "--out") {
      out_path = value;
    } else if (opt == "--font") {
      options.font = value;
    } else if (opt == "--width") {
      // Text that is not a number becomes 0, which DrawBootLogo refuses as too small.
      options.width = atoi(value.c_str());
    } else if (opt == "--height") {
      options.height = atoi(value.c_str());
    } else if (opt == "--text-pixels") {
      options.text_pixels = atoi(value.c_str());
    } else {
      fprintf(stderr, "usage: x120m-logo --out FILE [--font FILE.ttf] [--width N] [--height N] [--text-pixels N]\n");
      return 2;
    }
  }
  if (out_path.empty()) {
    fprintf(stderr, "usage: x120m-logo --out FILE [--font FILE.ttf] [--width N] [--height N] [--text-pixels N]\n");
    return 2;
  }
  x120m::RgbPicture picture;
  std::string error;
  if (!x120m::DrawBootLogo(options, &picture, &error)) {
    fprintf(stderr, "x120m-logo: %s\n", error.c_str());
    return 1;
  }
  std::vector<uint8_t> bmp = x120m::EncodeBmp24(picture);
  std::ofstream out(out_path, std::ios::binary);
  out.write(reinterpret_cast<const char *>(bmp.data()), (std::streamsize)bmp.size());
  // Also catches a file that could not be opened, as the stream stays failed.
  if (!out) {
    fprintf(stderr, "x120m-logo: cannot write %s\n", out_path.c_str());
    return 1;
  }
  return 0;
}
