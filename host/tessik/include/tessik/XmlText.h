#pragma once

#include <string>
#include <string_view>

#include "tessik/Export.h"

namespace tessik {

// The text of an XML element or attribute as written, with its references decoded: the five
// named entities (&amp; &lt; &gt; &quot; &apos;) and character references (&#65; &#x41;),
// the latter as UTF-8. A reference that is none of these stays as written.
TESSIK_API std::string decodeXmlText(std::string_view text);

}  // namespace tessik
