#pragma once

#include <string>
#include <unordered_map>
#include <unordered_set>

#include "InternalPluginLogger.h"
#include "velmar/Plugin.h"
#include "velmar/PluginVersion.h"

namespace velmar::common {

// What a format plugin object answers with. The members refer to statics of the plugin's
// own source file, which fix the order in which the library builds and destroys them; the
// record itself holds only references, so it is built at compile time and takes no place
// in that order.
struct FormatIdentity {
    const std::string& name;
    const velmar::PluginVersion& version;
    const std::unordered_set<std::string>& formats;
    const std::unordered_map<std::string, std::string>& extensions;
};

// The identity operations of a format plugin object over its base (an extractor or writer
// plugin template): interface version 2, name, version, formats, extensions, and
// setLogLevel, which creates the library's logger under the plugin's name. No data
// members: the plugin object stays only its dispatch pointer.
template <typename Base, const FormatIdentity& kIdentity>
class FormatPluginIdentity : public Base {
public:
    int apiVersion() const override { return velmar::kPluginApiVersion; }
    const std::string& name() const override { return kIdentity.name; }
    const velmar::PluginVersion& version() const override { return kIdentity.version; }
    void setLogLevel(int level) override {
        InternalPluginLogger::initialize(kIdentity.name, level);
    }
    const std::unordered_set<std::string>& formats() const override { return kIdentity.formats; }
    const std::unordered_map<std::string, std::string>& extensions() const override {
        return kIdentity.extensions;
    }
};

}  // namespace velmar::common
