#pragma once

#include "ProtocolPluginBase.h"
#include "velmar/Export.h"

namespace velmar::s3 {

// The identity of the plugin object, from the statics of its source file.
extern const protocols::ProtocolIdentity kS3Identity;

// The protocol plugin for "s3" URIs (s3://BUCKET/KEY) of Amazon S3 and the object stores
// compatible with it.
//
// Unlike the other plugins, it reads the environment: its keys, region and endpoint come
// from the AWS_* variables and the shared credentials file, as for every S3 client (see
// S3Config.h). They are read at each call (opening, existence check, listing), never when
// the library is loaded, so a host may set them at any time before.
//
// - exists(uri): a HEAD of the object (of the bucket for "s3://BUCKET"): true for 200,
//   false for 404, any other answer an error that names its status.
// - openRead(uri, x): the object, read on demand with signed range requests through the
//   data-model library's block reader (the one of "http" URIs).
// - openWrite(uri, x): a stream that sends the object when it is closed (S3UploadStream.h).
// - list(host, pattern): the objects of the bucket that the "s3" URI `pattern` names whose
//   keys the key of `pattern` selects, under the listing rules of the "file" plugin (an
//   asterisk stands for any run of characters but "/", and whatever follows a match is
//   accepted), as "s3" URIs (see s3Uri). The bucket holds no folders: every key below the
//   pattern's text up to its first asterisk is looked at (ListObjectsV2 with that prefix,
//   page after page). `host` is empty or the pattern's bucket; anything else is refused.
// - addCredentials: refused; keys come from the environment.
// The x of openRead and openWrite is not read. Malformed URIs are tessik::InvalidArgument.
class S3Plugin final : public protocols::ProtocolPluginBase<kS3Identity> {
public:
    bool exists(const std::string& uri) override;
    std::shared_ptr<tessik::RandomAccess> openRead(const std::string& uri,
                                                   const velmar::OptionMap& options) override;
    std::shared_ptr<tessik::StreamAccess> openWrite(const std::string& uri,
                                                    const velmar::OptionMap& options) override;
    std::unordered_set<std::string> list(const std::string& host,
                                         const std::string& pattern) override;
};

}  // namespace velmar::s3

extern "C" VELMAR_API velmar::s3::S3Plugin velmar_protocol_plugin;
