#pragma once

// What both PNG plugin objects answer with. Each plugin's source file keeps its own copy of
// the identity data built from these.
namespace velmar::png {

inline constexpr const char* kPluginName = "png_plugin";
inline constexpr const char* kPluginVersion = "1.0.0";
inline constexpr const char* kFormatName = "PNG";
inline constexpr const char* kFileExtension = "png";

}  // namespace velmar::png
