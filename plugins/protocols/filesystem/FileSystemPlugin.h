#pragma once

#include "ProtocolPluginBase.h"
#include "velmar/Export.h"

namespace velmar::filesystem {

// The identity of the plugin object, from the statics of its source file.
extern const protocols::ProtocolIdentity kFileSystemIdentity;

// The protocol plugin for "file" URIs: opens local files, tests paths, lists a folder.
// Credentials are refused. A path holding a NUL character is refused with
// tessik::InvalidArgument wherever it comes in: the system would take only the part
// before the NUL, another file.
class FileSystemPlugin final : public protocols::ProtocolPluginBase<kFileSystemIdentity> {
public:
    // A "file" URI is turned into its local path first; any other string is a path as it
    // stands. Links are followed; a dangling link does not exist.
    bool exists(const std::string& uri) override;
    std::shared_ptr<tessik::RandomAccess> openRead(const std::string& uri,
                                                   const velmar::OptionMap& options) override;
    // Creates the file, or truncates it when it exists.
    std::shared_ptr<tessik::StreamAccess> openWrite(const std::string& uri,
                                                    const velmar::OptionMap& options) override;
    // The entries of the pattern's folder (one level) whose path, as written in the
    // pattern, the pattern selects (see ListingPattern.h); each as a "file" URI of `host`
    // naming the entry's absolute path.
    std::unordered_set<std::string> list(const std::string& host,
                                         const std::string& pattern) override;
};

}  // namespace velmar::filesystem

extern "C" VELMAR_API velmar::filesystem::FileSystemPlugin velmar_protocol_plugin;
