// The "s3" protocol plugin. It is the one plugin that reads the environment: keys, region
// and endpoint come from the AWS_* variables and the shared credentials file, as every S3
// client finds them, read at each call (see S3Config.h).
#include "S3Plugin.h"

#include "HttpLibraryVersions.h"
#include "velmar/PluginIdentityNote.h"

#include <fmt/format.h>

#include "ListingPattern.h"
#include "S3Client.h"
#include "S3Config.h"
#include "S3UploadStream.h"
#include "S3Uri.h"
#include "tessik/Error.h"

// The statics are defined in the order the library builds them (and destroys them in
// reverse): name, version, scheme set, plugin object.
namespace velmar::s3 {
namespace {
const std::string kName = "s3_plugin";
const velmar::PluginVersion kVersion("1.0.0");
const std::unordered_set<std::string> kSchemes = {"s3"};

// The location of an object: a URI with a key.
S3Location objectOf(const std::string& uri) {
    S3Location location = parseS3Uri(uri);
    if (location.key.empty())
        throw tessik::InvalidArgument(fmt::format("S3 URI names no object: {}", uri));
    return location;
}
}  // namespace

const protocols::ProtocolIdentity kS3Identity = {kName, kVersion, kSchemes, "S3"};

}  // namespace velmar::s3

velmar::s3::S3Plugin velmar_protocol_plugin;

// What the library offers, readable before it is loaded (velmar/PluginIdentityNote.h).
VELMAR_PLUGIN_IDENTITY_NOTE("name s3_plugin\nversion 1.0.0\nprotocol s3\n");
// The libcurl it runs with (velmar/LibraryVersions.h).
VELMAR_PLUGIN_LIBRARY_VERSIONS(velmar::protocols::httpLibraryVersions);

namespace velmar::s3 {

bool S3Plugin::exists(const std::string& uri) {
    const S3Location location = parseS3Uri(uri);
    return S3Client(configFromEnvironment()).exists(location, uri);
}

std::shared_ptr<tessik::RandomAccess> S3Plugin::openRead(const std::string& uri,
                                                         const velmar::OptionMap&) {
    const S3Location location = objectOf(uri);
    return S3Client(configFromEnvironment()).openRead(location, uri);
}

std::shared_ptr<tessik::StreamAccess> S3Plugin::openWrite(const std::string& uri,
                                                          const velmar::OptionMap&) {
    S3Location location = objectOf(uri);
    return std::make_shared<S3UploadStream>(S3Client(configFromEnvironment()), std::move(location),
                                            uri);
}

std::unordered_set<std::string> S3Plugin::list(const std::string& host,
                                               const std::string& pattern) {
    const S3Location location = parseS3Uri(pattern);
    if (!host.empty() && host != location.bucket) {
        throw tessik::InvalidArgument(fmt::format(
            "S3 listing takes its bucket from the pattern {}; the host {} must be empty or that "
            "bucket",
            pattern, host));
    }
    const std::string& keyPattern = location.key;
    const std::string prefix = keyPattern.substr(0, keyPattern.find('*'));
    const S3Client client(configFromEnvironment());
    std::unordered_set<std::string> uris;
    std::optional<std::string> token;
    do {
        ListingPage page = client.listPage(location.bucket, prefix, token, pattern);
        for (const auto& key : page.keys) {
            if (protocols::listingPatternSelects(keyPattern, key))
                uris.insert(s3Uri(location.bucket, key));
        }
        token = std::move(page.continuationToken);
    } while (token);
    return uris;
}

}  // namespace velmar::s3
