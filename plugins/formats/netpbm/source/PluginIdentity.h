#pragma once

// What both Netpbm plugin objects answer with. Each plugin's source file keeps its own copy
// of the identity data built from these.
namespace velmar::netpbm {

inline constexpr const char* kPluginName = "netpbm_plugin";
inline constexpr const char* kPluginVersion = "1.0.0";

}  // namespace velmar::netpbm
