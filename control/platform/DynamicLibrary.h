#pragma once
// Libraries loaded at run time by the names the player software gives them. A Windows name such
// as "IMAGEDLL.DLL" stands for "libimagedll.so", looked for in the folders of
// PLYRLINK_PLUGIN_PATH (colon-separated) and then on the normal library path.

#include <string>
#include <string_view>

namespace plyrlink {

class DynamicLibrary {
 public:
  DynamicLibrary() = default;
  ~DynamicLibrary();
  DynamicLibrary(const DynamicLibrary&) = delete;
  DynamicLibrary& operator=(const DynamicLibrary&) = delete;

  // The file name a library name maps to: "IMAGEDLL.DLL" gives "libimagedll.so"; a name that
  // already ends in ".so" is kept.
  static std::string fileNameFor(std::string_view name);

  bool load(std::string_view name);
  bool loaded() const { return handle_ != nullptr; }
  // The address of an exported symbol, or null.
  void* symbol(const char* name) const;
  // Releases the library; false when the loader refused (the library then stays loaded).
  bool release();

 private:
  void* handle_ = nullptr;
};

}  // namespace plyrlink
