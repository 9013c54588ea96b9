/*
 * Builds an S3Config from environment variables through a lookup that a caller can supply, for
 * example a test with its own values. configFromEnvironment reads the region and the endpoint
 * first. It then takes keys from the variables, and falls back to the credentials file only when
 * neither key variable is set. The region is copied into the keys last, because neither source
 * sets it. The overload without arguments wraps std::getenv and treats empty values as unset.
 */
#include "S3Config.h"

#include <fmt/format.h>
#include <algorithm>
#include <boost/url/parse.hpp>
#include <cstdlib>

#include "CredentialsFile.h"
#include "tessik/Error.h"

namespace velmar::s3 {

namespace {

// The keys of the environment variables, when there are any.
std::optional<tessik::AwsSignature> keysFromVariables(const EnvironmentLookup& lookup) {
    const auto id = lookup("AWS_ACCESS_KEY_ID");
    const auto secret = lookup("AWS_SECRET_ACCESS_KEY");
    // With both variables unset, these give no keys; with only one of them set, the result is an
    // error, not a fall back to the file.
    if (!id && !secret)
        return std::nullopt;
    if (!id)
        throw tessik::Error("AWS_SECRET_ACCESS_KEY is set but AWS_ACCESS_KEY_ID is not");
    if (!secret)
        throw tessik::Error("AWS_ACCESS_KEY_ID is set but AWS_SECRET_ACCESS_KEY is not");
    tessik::AwsSignature keys;
    keys.accessKeyId = *id;
    keys.secretAccessKey = *secret;
    // An unset AWS_SESSION_TOKEN gives an empty token.
    keys.sessionToken = lookup("AWS_SESSION_TOKEN").value_or("");
    return keys;
}

// The keys of the profile in the shared credentials file, when there are any.
std::optional<tessik::AwsSignature> keysFromFile(const EnvironmentLookup& lookup) {
    std::string path;
    // AWS_SHARED_CREDENTIALS_FILE wins over HOME; with neither set, the path stays empty and no
    // file is read.
    if (const auto file = lookup("AWS_SHARED_CREDENTIALS_FILE")) {
        path = *file;
    } else if (const auto home = lookup("HOME")) {
        path = *home + "/.aws/credentials";
    }
    const auto named = lookup("AWS_PROFILE");
    const std::string profile = named.value_or("default");
    // readProfile gives none both for a missing file and for a missing section, so both reach the
    // same branch below.
    const auto settings = path.empty() ? std::nullopt : readProfile(path, profile);
    if (!settings) {
        // Only a profile asked for by name must be there.
        if (named) {
            throw tessik::Error(fmt::format("AWS profile {} is not in the credentials file {}",
                                            profile, path.empty() ? "(no HOME)" : path));
        }
        return std::nullopt;
    }
    const auto value = [&settings](const char* name) -> std::optional<std::string> {
        const auto found = settings->find(name);
        // An empty value counts as missing, so a line "aws_access_key_id =" with nothing after it
        // is treated like no line at all.
        if (found == settings->end() || found->second.empty())
            return std::nullopt;
        return found->second;
    };
    const auto id = value("aws_access_key_id");
    const auto secret = value("aws_secret_access_key");
    // A default profile without keys, such as one holding only other settings, leads to anonymous
    // requests; the same profile named by AWS_PROFILE is an error.
    if (!id && !secret) {
        if (named) {
            throw tessik::Error(fmt::format(
                "AWS profile {} in {} has no aws_access_key_id and aws_secret_access_key", profile,
                path));
        }
        return std::nullopt;
    }
    if (!id || !secret) {
        // The message names which key is present and which is missing, never their values.
        throw tessik::Error(fmt::format("AWS profile {} in {} has {} but not {}", profile, path,
                                        id ? "aws_access_key_id" : "aws_secret_access_key",
                                        id ? "aws_secret_access_key" : "aws_access_key_id"));
    }
    tessik::AwsSignature keys;
    keys.accessKeyId = *id;
    keys.secretAccessKey = *secret;
    keys.sessionToken = value("aws_session_token").value_or("");
    return keys;
}

// The endpoint of an S3-compatible server, without a trailing "/"; empty for none.
std::string endpointFrom(const EnvironmentLookup& lookup) {
    const char* variable = "AWS_ENDPOINT_URL_S3";
    auto value = lookup(variable);
    if (!value) {
        variable = "AWS_ENDPOINT_URL";
        value = lookup(variable);
    }
    if (!value)
        return {};
    std::string endpoint = *value;
    const auto url = boost::urls::parse_uri(endpoint);
    if (!url ||
        (url->scheme_id() != boost::urls::scheme::http &&
         url->scheme_id() != boost::urls::scheme::https) ||
        url->encoded_host().empty() || url->has_query() || url->has_fragment() ||
        url->has_userinfo()) {
        // Keys go in their own variables; an endpoint that holds any is not shown.
        const std::string shown =
            url && url->has_userinfo() ? "(a URL with user information)" : endpoint;
        throw tessik::InvalidArgument(fmt::format(
            "Invalid {}: {} (an http or https URL without user, query or fragment is expected)",
            variable, shown));
    }
    while (!endpoint.empty() && endpoint.back() == '/')
        endpoint.pop_back();
    return endpoint;
}

// The region, which names hosts and scopes signatures: lower-case letters, digits and "-".
std::string regionFrom(const EnvironmentLookup& lookup) {
    const char* variable = "AWS_REGION";
    auto value = lookup(variable);
    if (!value) {
        variable = "AWS_DEFAULT_REGION";
        value = lookup(variable);
    }
    if (!value)
        return "us-east-1";
    // The region goes into host names and signature scopes, so values such as "EU-West-1" or "us
    // east" are refused, as is one longer than 64 characters.
    const bool valid = value->size() <= 64 && std::all_of(value->begin(), value->end(), [](char c) {
                           return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
                       });
    if (!valid)
        throw tessik::InvalidArgument(fmt::format("Invalid {}: {}", variable, *value));
    return *value;
}

}  // namespace

S3Config configFromEnvironment(const EnvironmentLookup& lookup) {
    S3Config config;
    config.region = regionFrom(lookup);
    config.endpoint = endpointFrom(lookup);
    config.signature = keysFromVariables(lookup);
    if (!config.signature)
        config.signature = keysFromFile(lookup);
    // The keys are set only after both sources are tried, so keys from the variables and keys from
    // the file get the same region.
    if (config.signature)
        config.signature->region = config.region;
    return config;
}

S3Config configFromEnvironment() {
    return configFromEnvironment([](const std::string& name) -> std::optional<std::string> {
        const char* value = std::getenv(name.c_str());
        if (value == nullptr || *value == '\0')
            return std::nullopt;
        return std::string(value);
    });
}

}  // namespace velmar::s3
