/*
 * Every caller shares one DescriptorStream over descriptor 1, made on first use. It is not owned,
 * so its close() leaves descriptor 1 open.
 */
#include "StandardOutput.h"

#include <unistd.h>

#include "DescriptorStream.h"

namespace velmar::cli {

std::shared_ptr<tessik::StreamAccess> standardOutput() {
    static const auto stream =
        std::make_shared<DescriptorStream>(STDOUT_FILENO, "standard output", false);
    return stream;
}

void printOut(std::string_view text) {
    standardOutput()->write(text.size(), text.data());
}

}  // namespace velmar::cli
