#pragma once

#include <memory>
#include <string>

#include "tessik/ImageView.h"

namespace velmar::cli {

// `image` as a writer reads it, with the failures of its reads (a file cut short, bad data)
// turned into Failures about `name`: whoever reads, the message names the input, not the
// output being written from it; so are those of its coded picture (a copy of a file cut
// short). Everything else is the image's own, but its metadata tree when `metadata` is given
// (the file's, for an animation's first frame).
std::shared_ptr<tessik::ImageView> withNamedFailures(
    std::shared_ptr<tessik::ImageView> image, std::string name,
    std::shared_ptr<tessik::MetadataNode> metadata = nullptr);

}  // namespace velmar::cli
