// A host that does not link spdlog: it loads the WebP plugin through the loader, sets the
// log level, has one warning written, releases everything and returns from main. The
// plugin's logger and spdlog's registry then go at exit in whatever order the process
// tears them down; valgrind watches that nothing is read after it is freed (the address
// sanitizer cannot see reads inside the system's spdlog, which it does not instrument).
#include <cstdio>
#include <memory>

#include "tessik/ImageViewFactory.h"
#include "tessik/MemoryStreamAccess.h"
#include "velmar/PluginLoader.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s PLUGIN\n", argv[0]);
        return 2;
    }
    {
        velmar::PluginLoader loader;
        const auto webp = loader.load(argv[1]);
        webp->extractor->setLogLevel(3);
        // Destroyed unfinished: writes the writer's warning through the logger.
        const tessik::DataType grey(tessik::DataTypeId::UINT8);
        webp->writer->createWriter(tessik::ImageViewFactory::allocate({2, 2}, grey),
                                   std::make_shared<tessik::MemoryStreamAccess>(), "WEBP", {});
    }
    return 0;
}
