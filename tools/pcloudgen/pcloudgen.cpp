// Writes the sample point-cloud data into the program folder: the brush
// images "brushes/<name>.png" and the tree "trees/sample_tree.pcl".
#include <sys/stat.h>

#include <cstdio>
#include <string>

#include "pcloudBrushes.h"
#include "sampleTree.h"

// Defined in greyPng.cpp without a shared header, so both signatures must change together; it has
// to stay outside the unnamed namespace to link.
bool write_grey_png(const char* path, int width, int height, const unsigned char* grey);

namespace {

bool write_brushes(const std::string& dir) {
  // The result is ignored, as the folder may exist already; if it can't be made, writing the image
  // below fails.
  mkdir(dir.c_str(), 0755);
  for (const char* name : sample_brush_names) {
    DynArray<uint8_t> grey;
    make_brush_image(name, 32, grey);
    std::string path = dir + "/" + name + ".png";
    if (!write_grey_png(path.c_str(), 32, 32, grey.data)) {
      fprintf(stderr, "pcloudgen: cannot write %s\n", path.c_str());
      return false;
    }
  }
  return true;
}

bool write_tree(const std::string& dir) {
  mkdir(dir.c_str(), 0755);
  // Refilled in the order of sample_brush_names, so that index 0 is bark and 3 is stone.
  brush_names.clear();
  for (const char* name : sample_brush_names) brush_names.push(String(name));
  PointCloud tree;
  make_sample_tree(tree, SampleTreeSpec{});
  std::string path = dir + "/sample_tree.pcl";
  StdFileOutputStream out(path.c_str(), "wb");
  if (!out.file) {
    fprintf(stderr, "pcloudgen: cannot write %s\n", path.c_str());
    return false;
  }
  tree.save(out);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: pcloudgen <program folder>\n");
    return 1;
  }
  std::string root = argv[1];
  // The tree is not attempted once a brush fails.
  return write_brushes(root + "/brushes") && write_tree(root + "/trees") ? 0 : 1;
}
