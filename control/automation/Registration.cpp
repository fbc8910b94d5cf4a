/*
 * Records the control in a registry file of named sections, removes it again, and looks up a
 * ProgID. Each function loads the file afresh, works on that copy and, if it changes anything,
 * saves it back. The type library is handled and saved before the classes, so the error code tells
 * which of the two stages failed. The small section-name helpers keep registering and
 * unregistering on the same keys.
 */
#include "Registration.h"

#include <dlfcn.h>

#include "ControlDialogs.h"
#include "Guids.h"
#include "RegistryFile.h"

namespace plyrlink {

namespace {
const std::string kTypeLibVersion =
    std::to_string(kTypeLibraryMajor) + "." + std::to_string(kTypeLibraryMinor);

std::string typeLibSection() { return "TypeLib " + std::string(kTypeLibraryGuid.text); }
std::string controlSection() { return "CLSID " + std::string(kControlClassGuid.text); }
std::string pageSection() { return "CLSID " + std::string(kPropertyPageClassGuid.text); }
std::string progIdSection(const std::string& progId) { return "ProgID " + progId; }
}  // namespace

// Asks the dynamic loader which module holds this very function, which gives the library's path
// rather than the host program's when the code is in a shared library. Failure gives an empty
// path, which registerServer refuses.
std::string thisModulePath() {
  Dl_info info{};
  if (!dladdr(reinterpret_cast<void*>(&thisModulePath), &info) || !info.dli_fname) return {};
  return info.dli_fname;
}

int32_t registerServer(const std::string& registryPath, const std::string& modulePath) {
  RegistryFile file;
  if (registryPath.empty() || modulePath.empty() || !file.load(registryPath))
    return SELFREG_E_TYPELIB;
  file.setSection(typeLibSection(), {{"Name", std::string(kTypeLibraryName)},
                                     {"Version", kTypeLibVersion},
                                     {"Module", modulePath}});
  // This first save stands even if the second one fails, leaving the type library registered
  // without the classes.
  if (!file.save(registryPath)) return SELFREG_E_TYPELIB;

  file.setSection(controlSection(), {{"ProgID", std::string(kControlProgId)},
                                     {"TypeName", controlTypeName()},
                                     {"Module", modulePath},
                                     {"ToolboxBitmap", "1"},
                                     {"ThreadingModel", "Apartment"},
                                     {"Insertable", "no"},
                                     {"MiscStatus", std::to_string(kControlMiscStatus)},
                                     {"TypeLib", std::string(kTypeLibraryGuid.text)},
                                     {"TypeLibVersion", kTypeLibVersion}});
  // Leads from the ProgID to the class section, the path findProgId follows.
  file.setSection(progIdSection(std::string(kControlProgId)),
                  {{"CLSID", std::string(kControlClassGuid.text)}});
  file.setSection(pageSection(), {{"TypeName", propertyPageTypeName()}, {"Module", modulePath}});
  return file.save(registryPath) ? S_OK : SELFREG_E_CLASS;
}

int32_t unregisterServer(const std::string& registryPath) {
  RegistryFile file;
  if (registryPath.empty() || !file.load(registryPath)) return SELFREG_E_TYPELIB;
  // The file is written only if the section was there.
  if (file.removeSection(typeLibSection()) && !file.save(registryPath)) return SELFREG_E_TYPELIB;
  bool changed = file.removeSection(controlSection());
  // The removal is always called, whatever changed already holds; a short-circuiting || would skip
  // it after the first success.
  changed |= file.removeSection(progIdSection(std::string(kControlProgId)));
  changed |= file.removeSection(pageSection());
  if (changed && !file.save(registryPath)) return SELFREG_E_CLASS;
  // Also the result when nothing was registered, as long as the file could be loaded.
  return S_OK;
}

std::optional<RegisteredClass> findProgId(const std::string& registryPath,
                                          const std::string& progId) {
  RegistryFile file;
  if (registryPath.empty() || !file.load(registryPath)) return std::nullopt;
  const auto clsid = file.value(progIdSection(progId), "CLSID");
  if (!clsid) return std::nullopt;
  // The key must be built just as controlSection() builds it, or the class is not found.
  const auto module = file.value("CLSID " + *clsid, "Module");
  if (!module) return std::nullopt;
  return RegisteredClass{*clsid, *module};
}

}  // namespace plyrlink
