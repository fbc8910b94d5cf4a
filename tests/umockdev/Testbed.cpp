/*
 * Wraps a umockdev testbed in a C++ object that owns it from construction to destruction. Devices
 * come from text records, handlers are attached to device nodes, and plain files are written below
 * the testbed's root directory, whose path is copied once at construction. GLib errors are printed
 * to stderr and freed here, so callers see a plain bool.
 */
#include "umockdev/Testbed.h"

#include <umockdev.h>

#include <cstdio>

namespace plyrtest {

bool inMockEnvironment() { return umockdev_in_mock_environment(); }

Testbed::Testbed() : bed_(umockdev_testbed_new()) {
  gchar* root = umockdev_testbed_get_root_dir(bed_);
  root_ = root;
  g_free(root);
}

Testbed::~Testbed() { g_object_unref(bed_); }

bool Testbed::add(const std::string& record) {
  GError* error = nullptr;
  const bool ok = umockdev_testbed_add_from_string(bed_, record.c_str(), &error);
  if (error != nullptr) {
    std::fprintf(stderr, "umockdev record refused: %s\n", error->message);
    g_error_free(error);
  }
  return ok;
}

bool Testbed::attach(const std::string& devnode, UMockdevIoctlBase* handler) {
  GError* error = nullptr;
  const bool ok = umockdev_testbed_attach_ioctl(bed_, devnode.c_str(), handler, &error);
  if (error != nullptr) {
    std::fprintf(stderr, "umockdev handler not attached: %s\n", error->message);
    g_error_free(error);
  }
  return ok;
}

void Testbed::remove(const std::string& syspath) {
  // The event goes out while the device still exists in the testbed's sysfs, since its details
  // come from there.
  umockdev_testbed_uevent(bed_, syspath.c_str(), "remove");
  umockdev_testbed_remove_device(bed_, syspath.c_str());
}

std::string Testbed::nodeFile(const std::string& devnode) const { return root_ + devnode; }

bool Testbed::addFile(const std::string& path, const std::string& contents) {
  const std::string file = root_ + path;
  gchar* directory = g_path_get_dirname(file.c_str());
  // Directories that already exist count as success, so several files can share one.
  const bool made = g_mkdir_with_parents(directory, 0755) == 0;
  g_free(directory);
  return made && g_file_set_contents(file.c_str(), contents.data(),
                                     static_cast<gssize>(contents.size()), nullptr);
}

}  // namespace plyrtest
