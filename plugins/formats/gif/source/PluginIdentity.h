#pragma once

// What the GIF plugin object answers with.
namespace velmar::gif {

inline constexpr const char* kPluginName = "gif_plugin";
inline constexpr const char* kPluginVersion = "1.0.0";
inline constexpr const char* kFormatName = "GIF";
inline constexpr const char* kFileExtension = "gif";

}  // namespace velmar::gif
