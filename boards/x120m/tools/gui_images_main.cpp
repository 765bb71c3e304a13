// x120m-gui-images: draws the board's graphical-setup images and writes them as the
// board's image package (the firmware file the image-package driver serves), and the
// placeholder image the toolkit shows for an image that does not load.
//
//   x120m-gui-images [--package FILE] [--placeholder FILE.png]
#include <cstdio>
#include <fstream>
#include <string>

#include "boards/x120m/tools/gui_images.h"
#include "platform/host/image_package.h"

namespace {

bool WriteFile(const std::string &path, const std::vector<uint8_t> &bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char *>(bytes.data()), (std::streamsize)bytes.size());
  return (bool)out;
}

}  // namespace

int main(int argc, char **argv) {
  std::string package_path, placeholder_path;
  for (int i = 1; i < argc; i++) {
    std::string opt = argv[i];
    if (i + 1 >= argc) {
      fprintf(stderr, "x120m-gui-images: %s needs a value\n", opt.c_str());
      return 2;
    }
    std::string value = argv[++i];
    if (opt == "--package") {
      package_path = value;
    } else if (opt == "--placeholder") {
      placeholder_path = value;
    } else {
      fprintf(stderr, "x120m-gui-images: unknown option %s\n", opt.c_str());
      return 2;
    }
  }

  if (!package_path.empty()) {
    std::vector<host::PackageImageInput> inputs;
    for (const x120m::GuiImageSpec &spec : x120m::GuiImageCatalogue()) {
      host::PackageImageInput input;
      input.source = host::kToolkitImageSource;
      input.id = spec.id;
      input.set = spec.set;
      input.index = spec.index;
      input.bytes = x120m::EncodePng(x120m::DrawGuiImage(spec));
      if (input.bytes.empty()) {
        fprintf(stderr, "x120m-gui-images: image %u does not encode\n", spec.id);
        return 1;
      }
      inputs.push_back(std::move(input));
    }
    std::vector<uint8_t> package = host::BuildImagePackage(inputs);
    // What the board carries must read back as the driver reads it.
    std::vector<host::PackagedImage> check;
    std::string why;
    if (!host::ParseImagePackage(package.data(), package.size(), &check, &why)) {
      fprintf(stderr, "x120m-gui-images: the package does not read back: %s\n", why.c_str());
      return 1;
    }
    if (!WriteFile(package_path, package)) {
      fprintf(stderr, "x120m-gui-images: cannot write %s\n", package_path.c_str());
      return 1;
    }
  }
  if (!placeholder_path.empty() &&
      !WriteFile(placeholder_path, x120m::EncodePng(x120m::DrawPlaceholderImage()))) {
    fprintf(stderr, "x120m-gui-images: cannot write %s\n", placeholder_path.c_str());
    return 1;
  }
  return 0;
}
