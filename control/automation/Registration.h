#pragma once
// Registering the control module: its type library, the control class with its ProgID and the
// property page class, written to and removed from the registry file.

#include <cstdint>
#include <optional>
#include <string>

namespace plyrlink {

inline constexpr int32_t S_OK = 0;
inline constexpr int32_t S_FALSE = 1;
inline constexpr int32_t SELFREG_E_TYPELIB = static_cast<int32_t>(0x80040200u);
inline constexpr int32_t SELFREG_E_CLASS = static_cast<int32_t>(0x80040201u);

// OLE status flags of the control: set client site first, always run, invisible at run time,
// cannot link inside, only iconic, recompose on resize.
inline constexpr int32_t kControlMiscStatus = 134163;

// The file this module was loaded from (empty when it cannot be told).
std::string thisModulePath();

int32_t registerServer(const std::string& registryPath, const std::string& modulePath);
// Parts that are not registered are left as they are; only a file that cannot be read or
// written fails.
int32_t unregisterServer(const std::string& registryPath);

struct RegisteredClass {
  std::string clsid;
  std::string module;
};

// The class and module a ProgID names in the registry file.
std::optional<RegisteredClass> findProgId(const std::string& registryPath,
                                          const std::string& progId);

}  // namespace plyrlink
