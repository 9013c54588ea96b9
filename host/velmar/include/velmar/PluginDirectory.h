#pragma once

#include <string>

#include "velmar/Export.h"

namespace velmar {

// The plugin folder of the installation this library belongs to: "velmar/plugins" in the
// folder that holds libvelmar itself, which is lib/velmar/plugins in an install and in the
// build tree. A program linked against an installed velmar loads the installed plugins with
// `loader.loadDirectory(velmar::defaultPluginDirectory())`, wherever the install was moved.
// tessik::Error when the library cannot find its own file.
VELMAR_API std::string defaultPluginDirectory();

}  // namespace velmar
