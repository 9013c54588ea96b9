#pragma once

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "tessik/ImageView.h"
#include "tessik/StreamAccess.h"
#include "tessik/Writer.h"
#include "velmar/OptionMap.h"
#include "velmar/PluginLoader.h"

namespace velmar::cli {

// What decode and encode share: a picture from an extractor plugin goes to a writer plugin
// chosen by the output's extension.

// A writer plugin and the format it is asked for.
struct OutputWriter {
    std::shared_ptr<velmar::WriterPlugin> plugin;
    std::string format;
};

// The writer of files of `extension` ("webp", "png"); Failure about `target` "No writer
// plugin for .{ext} files; see 'velmar plugins'" when no plugin claims it.
OutputWriter findOutputWriter(const velmar::PluginLoader& plugins, const std::string& extension,
                              const std::string& target);

// The extensions the loaded writer plugins claim, sorted, for messages and help.
std::vector<std::string> writerExtensions(const velmar::PluginLoader& plugins);

// A writer of `picture` (an image, or the frames of an animation) into `stream`, with the
// writer's creation `options` (which it checks).
std::shared_ptr<tessik::Writer> openWriter(const OutputWriter& writer,
                                           std::shared_ptr<tessik::View> picture,
                                           std::shared_ptr<tessik::StreamAccess> stream,
                                           const velmar::OptionMap& options);

// Writes with `writer`; returns what it says it left out, one line each.
std::vector<std::string> writeWith(tessik::Writer& writer);

// Writes each of `notices` as "velmar: {target}: {notice}" to `out` (standard error).
void reportNotices(const std::string& target, const std::vector<std::string>& notices,
                   std::ostream& out);

}  // namespace velmar::cli
