#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmar::s3 {

// Just enough XML for the answers of the S3 API, whose elements carry no attributes: the
// texts of elements found by name, references decoded.

// The text of every element `name` ("<name>text</name>", or "<name/>" for an empty one), in
// document order.
std::vector<std::string> elementTexts(std::string_view xml, std::string_view name);

// The text of the first element `name`; none when there is none.
std::optional<std::string> elementText(std::string_view xml, std::string_view name);

// The name of the document's root element ("ListBucketResult", "Error"); empty when there is
// none.
std::string rootElement(std::string_view xml);

// `text` with "&", "<", ">", '"' and "'" written as references, for an element's text.
std::string escapeXml(std::string_view text);

}  // namespace velmar::s3
