#pragma once

// What both JPEG plugin objects answer with. Each plugin's source file keeps its own copy of
// the identity data built from these.
namespace velmar::jpeg {

inline constexpr const char* kPluginName = "jpeg_plugin";
inline constexpr const char* kPluginVersion = "1.0.0";
inline constexpr const char* kFormatName = "JPEG";
// File extensions, each naming the one format.
inline constexpr const char* kFileExtensions[] = {"jpg", "jpeg", "jpe"};

}  // namespace velmar::jpeg
