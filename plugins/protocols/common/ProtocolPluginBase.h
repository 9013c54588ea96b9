#pragma once

#include <string>
#include <unordered_set>

#include "velmar/Exceptions.h"
#include "velmar/ProtocolPlugin.h"

namespace velmar::protocols {

// What a protocol plugin object answers with. The members refer to statics of the plugin's
// own source file, which fix the order in which the library builds and destroys them; the
// record itself holds only references and a literal, so it is built at compile time.
struct ProtocolIdentity {
    const std::string& name;
    const velmar::PluginVersion& version;
    const std::unordered_set<std::string>& schemes;
    // How the refusals name the protocol: "... is not supported for <label> protocol".
    const char* label;
};

// What every protocol plugin object shares: interface version 2, name, version, schemes, no
// logger (setLogLevel ignores its level), and the refusals. Credentials are refused by every
// protocol; existence checks and listing are refused unless the plugin overrides them. No
// data members: the plugin object stays only its dispatch pointer.
template <const ProtocolIdentity& kIdentity>
class ProtocolPluginBase : public velmar::ProtocolPlugin {
public:
    int apiVersion() const override { return velmar::kPluginApiVersion; }
    const std::string& name() const override { return kIdentity.name; }
    const velmar::PluginVersion& version() const override { return kIdentity.version; }
    void setLogLevel(int) override {}
    const std::unordered_set<std::string>& schemes() const override { return kIdentity.schemes; }

    bool exists(const std::string&) override { refuse("Existence check"); }
    std::unordered_set<std::string> list(const std::string&, const std::string&) override {
        refuse("Listing");
    }
    void addCredentials(const std::string&, const std::string&, const std::string&) override {
        refuse("Adding credentials");
    }

private:
    [[noreturn]] static void refuse(const std::string& operation) {
        throw velmar::UnsupportedOperation(
            (operation + " is not supported for " + kIdentity.label + " protocol").c_str());
    }
};

}  // namespace velmar::protocols
