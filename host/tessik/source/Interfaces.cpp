// Out-of-line destructors: the key functions that give each interface one vtable and one
// type identity, in this library.
#include "tessik/AnimationExtension.h"
#include "tessik/EncodedImageExtension.h"
#include "tessik/Error.h"
#include "tessik/Extension.h"
#include "tessik/FileLayoutExtension.h"
#include "tessik/MultiImageView.h"
#include "tessik/RandomAccess.h"
#include "tessik/StreamAccess.h"
#include "tessik/View.h"
#include "tessik/ViewOriginExtension.h"
#include "tessik/Writer.h"

namespace tessik {

Extension::~Extension() = default;
ViewOriginExtension::~ViewOriginExtension() = default;
FileLayoutExtension::~FileLayoutExtension() = default;
AnimationExtension::~AnimationExtension() = default;
EncodedImageExtension::~EncodedImageExtension() = default;
View::~View() = default;
MultiImageView::~MultiImageView() = default;
Writer::~Writer() = default;
std::vector<std::string> Writer::notices() const {
    return {};
}
StreamAccess::~StreamAccess() = default;
RandomAccess::~RandomAccess() = default;

std::shared_ptr<ViewOriginExtension> View::viewOrigin() const {
    try {
        return std::dynamic_pointer_cast<ViewOriginExtension>(extension(kViewOriginExtensionId));
    } catch (const Error&) {
        return nullptr;  // the view has no origin
    }
}

}  // namespace tessik
