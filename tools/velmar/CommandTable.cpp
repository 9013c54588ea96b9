#include "CommandTable.h"

#include "Commands.h"

namespace velmar::cli {

const std::vector<Command>& commandTable() {
    static const std::vector<Command> table = {
        {"plugins",
         "  plugins                    list the plugins found\n",
         "usage: velmar plugins\n\n"
         "Each plugin: name, version, formats and extensions or schemes, library.\n"
         "Libraries that were refused are listed on standard error.\n",
         {},
         &runPlugins},
        {"info",
         "  info [--json] IMAGE        shape, type, metadata and origin of an image\n",
         "usage: velmar info [--json] IMAGE\n\n"
         "Width, height, data type, channels, alpha, interpretation, metadata children\n"
         "and origin of IMAGE. --json prints one JSON object.\n",
         {{"--json", false}},
         &runInfo},
        {"decode",
         "  decode IMAGE OUT [--region X,Y,W,H]\n"
         "                             write the image, or a region of it, as .ppm, .pam, .png,\n"
         "                             .raw, or raw samples to standard output with \"-\"\n",
         "usage: velmar decode IMAGE OUT [--region X,Y,W,H]\n\n"
         "Decodes IMAGE, or its region of W x H pixels at X,Y, into OUT, by extension:\n"
         "  .ppm  RGB (alpha dropped)        .pam  RGB or RGB_ALPHA\n"
         "  .png  RGB or RGBA                .raw  the samples as read, row after row\n"
         "\"-\" writes the raw samples to standard output. An http(s) OUT is uploaded.\n"
         "The exit status is 0 only when every pixel was decoded: an image cut short fails.\n",
         {{"--region", true}},
         &runDecode},
        {"encode",
         "  encode IN... (OUT | -o DIR) [--lossy] [--quality Q] [--method M]\n"
         "         [--alpha-quality A] [--no-alpha-compression] [--option KEY=VALUE]...\n"
         "         [--keep-going]\n"
         "                             encode PNG, PPM, PGM or PAM pictures (WebP by OUT's "
         "extension)\n",
         "usage: velmar encode IN OUT [options]\n"
         "       velmar encode IN... -o DIR [options]\n\n"
         "IN: an 8-bit PNG, PPM, PGM or PAM picture, at most 16383 pixels a side. OUT's\n"
         "extension picks the writer (.webp). With -o, each IN goes to DIR/NAME.webp; with\n"
         "one IN, -o may also name the output file itself.\n"
         "  --lossy                 lossy coding (default: lossless)\n"
         "  --quality Q             0 to 100 (default 60)\n"
         "  --method M              0 (fast) to 6 (slower, better; default 3)\n"
         "  --alpha-quality A       0 to 100 (default 100)\n"
         "  --no-alpha-compression  store alpha uncompressed\n"
         "  --option KEY=VALUE      a writer option: lossless or alpha_compression\n"
         "                          (true/false, 1/0), quality (a number), method or\n"
         "                          alpha_quality (integers)\n"
         "  --keep-going            go on after an input fails, then exit 1 listing failures\n"
         "Each output is written to a temporary file and renamed over OUT only on success.\n",
         {{"--lossy", false},
          {"--quality", true},
          {"--method", true},
          {"--alpha-quality", true},
          {"--no-alpha-compression", false},
          {"--option", true},
          {"--keep-going", false},
          {"-o", true}},
         &runEncode},
        {"ls",
         "  ls PATTERN [--host H]      list the files matching a pattern, as URIs\n",
         "usage: velmar ls PATTERN [--host H]\n\n"
         "The entries of PATTERN's folder matching it (\"*\" within a name), as URIs,\n"
         "one a line, sorted. A PATTERN without a folder lists the working folder;\n"
         "--host H names that host in the URIs.\n",
         {{"--host", true}},
         &runLs},
    };
    return table;
}

const Command* findCommand(const std::string& name) {
    for (const auto& command : commandTable()) {
        if (command.name == name)
            return &command;
    }
    return nullptr;
}

std::string generalHelp() {
    std::string help = "usage: velmar [--plugins DIR]... COMMAND [ARGS]\n\nCommands:\n";
    for (const auto& command : commandTable())
        help += command.summary;
    help +=
        "\nIMAGE and OUT are paths or URIs (file://, http://, https://). Plugins are loaded "
        "from the\ntool's own plugin folder, each folder of VELMAR_PLUGIN_PATH (\":\"-separated) "
        "and each --plugins.\n"
        "Run 'velmar COMMAND --help' for a command's options.\n";
    return help;
}

}  // namespace velmar::cli
