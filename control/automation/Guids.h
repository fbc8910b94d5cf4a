/*
 * Gives the control's identities as compile-time constants: GUID texts, the type library's name
 * and version, interface and class names, and ProgIDs. The GUIDs differ only in the last digit of
 * their first group, 0 to 4, so one wrong digit names another class or interface.
 */
#pragma once
// The fixed identifiers of the control's classes, interfaces and type library. Containers and
// the registry file use the same values.

#include <string_view>

namespace plyrlink {

struct Guid {
  // A view, not a copy: the text must outlive the Guid, as the string literals below do.
  std::string_view text;  // "{xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}"
};

inline constexpr Guid kTypeLibraryGuid{"{6E1A4C20-3B7D-4F52-9A61-0C2B5D8E7F01}"};
inline constexpr Guid kDispatchInterfaceGuid{"{6E1A4C21-3B7D-4F52-9A61-0C2B5D8E7F01}"};
inline constexpr Guid kEventInterfaceGuid{"{6E1A4C22-3B7D-4F52-9A61-0C2B5D8E7F01}"};
inline constexpr Guid kControlClassGuid{"{6E1A4C23-3B7D-4F52-9A61-0C2B5D8E7F01}"};
inline constexpr Guid kPropertyPageClassGuid{"{6E1A4C24-3B7D-4F52-9A61-0C2B5D8E7F01}"};

inline constexpr std::string_view kTypeLibraryName = "TUNELINKVECPLib";
inline constexpr int kTypeLibraryMajor = 1;
inline constexpr int kTypeLibraryMinor = 0;
inline constexpr std::string_view kDispatchInterfaceName = "_DTunelinkvECP";
inline constexpr std::string_view kDispatchInterfaceHelp = "KVL voxa Player Control vECP";
inline constexpr std::string_view kEventInterfaceName = "_DTunelinkvECPEvents";
inline constexpr std::string_view kControlClassName = "TunelinkvECP";
inline constexpr std::string_view kControlProgId = "PLYRLINK.PlyrlinkCtrl.1";
inline constexpr std::string_view kPropertyPageProgId = "PLYRLINK.PlyrlinkPropPage.1";

}  // namespace plyrlink
