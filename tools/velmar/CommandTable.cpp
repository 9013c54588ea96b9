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
         "  info [--json] IMAGE        what an image is: shape, coding, frames, chunks, origin\n",
         "usage: velmar info [--json] IMAGE\n\n"
         "Width, height, data type, channels, alpha, interpretation, metadata blocks and\n"
         "origin of IMAGE (a path, a URI, or - for standard input; any format a plugin\n"
         "reads), then what its file holds, as its plugin reports it: file size, coding\n"
         "(WebP: lossless, lossy, lossy+alpha, mixed for an animation of lossy and lossless\n"
         "frames), bits per pixel (file bits over the pixels of every frame), animation\n"
         "(frames, loop count, durations) and each chunk's size in bytes. --json prints the\n"
         "same as one JSON object (keys in the README).\n",
         {{"--json", false}},
         &runInfo},
        {"decode",
         "  decode IMAGE OUT [--region X,Y,W,H] [--frame N] [--to FORMAT]\n"
         "                             write the image, a region or a frame of it as .ppm, .pam,\n"
         "                             .png, .jpg, .raw...; - for standard output\n",
         "usage: velmar decode IMAGE OUT [options]\n"
         "       velmar decode IMAGE -o OUT [options]\n\n"
         "Decodes IMAGE (a path, a URI, or - for standard input; any format a plugin reads)\n"
         "into OUT, written by the writer plugin of its extension ('velmar plugins' lists\n"
         "them), with the ICC profile, EXIF and XMP of IMAGE where the format holds them:\n"
         "  .ppm  RGB (alpha dropped)   .pgm  grey   .pam  the image's channels\n"
         "  .png  grey or RGB, with or without alpha   .jpg  grey or RGB (alpha dropped)\n"
         "  .raw  the samples as read, row after row   .webp  WebP (lossless)\n"
         "OUT - is standard output (raw samples unless --to names a format); an http(s)\n"
         "OUT is uploaded.\n"
         "  --region X,Y,W,H        only the W x H pixels at X,Y\n"
         "  --frame N               frame N (from 1) of an animation, as shown: composed on\n"
         "                          its canvas (RGBA); an animation needs it\n"
         "  --to FORMAT             the writer of this extension (png, ppm, ...), whatever\n"
         "                          OUT's name\n"
         "  --strip                 no metadata in the file\n"
         "  --threads               decode lossy images with a second thread (as dwebp -mt)\n"
         "  -o OUT                  OUT, as dwebp's -o\n"
         "The exit status is 0 only when every pixel was decoded: an image cut short fails.\n",
         {{"--region", true},
          {"--frame", true},
          {"--to", true},
          {"--strip", false},
          {"--threads", false},
          {"-o", true}},
         &runDecode},
        {"encode",
         "  encode IN... (OUT | -o DIR) [-q Q] [-m M] [--lossy] [--exact] [--strip] ...\n"
         "                             encode pictures (PNG, JPEG, GIF, WebP, PPM...) to WebP;\n"
         "                             an animation stays one\n",
         "usage: velmar encode IN OUT [options]\n"
         "       velmar encode IN... -o DIR [options]\n\n"
         "IN: a picture of any format a plugin reads (PNG, JPEG, GIF, WebP, PPM, PGM, PAM;\n"
         "16-bit samples are scaled to 8 bits with rounding), at most 16383 pixels a side; -\n"
         "reads it from standard input (known by its first bytes). An animation (GIF, APNG,\n"
         "animated WebP) becomes an animated WebP of all its frames, their durations and its\n"
         "loop count, encoded as gif2webp encodes a GIF: lossless unless --lossy or -mixed,\n"
         "quality 75 and method 4 unless -q and -m say. OUT's extension picks the\n"
         "writer (.webp); OUT - is standard output (WebP). With -o, each IN goes to\n"
         "DIR/NAME.webp; with one IN, -o may also name the output itself. The ICC profile,\n"
         "EXIF and XMP of IN are kept as they are: an EXIF orientation is carried along,\n"
         "not applied to the pixels (as cwebp does).\n"
         "Each output is reported on standard error: size, bits per pixel, coding, metadata.\n"
         "  --lossy, -lossy         lossy coding (default: lossless)\n"
         "  -mixed                  an animation's frames each lossy or lossless, whichever\n"
         "                          is smaller\n"
         "  -kmin K, -kmax K        an animation's least and most frames between key frames\n"
         "                          (default 9 and 17; lossy or mixed 3 and 5)\n"
         "  -q, --quality Q         0 to 100 (default 60)\n"
         "  -m, --method M          0 (fast) to 6 (slower, better; default 3)\n"
         "  --alpha-quality A       0 to 100 (default 100)\n"
         "  --no-alpha-compression  store alpha uncompressed\n"
         "  --exact                 keep the colour of fully transparent pixels\n"
         "  --threads               encode with more threads (as cwebp -mt)\n"
         "  --strip                 leave the ICC profile, EXIF and XMP out\n"
         "  --to FORMAT             the writer for this extension (webp), whatever OUT's name\n"
         "  --option KEY=VALUE      a writer option: lossless, alpha_compression, webp.exact or\n"
         "                          webp.threads (true/false, 1/0), quality (a number), method\n"
         "                          or alpha_quality (integers)\n"
         "  --quiet                 no report of each output\n"
         "  --keep-going            go on after an input fails, then exit 1 listing failures\n"
         "Options take their value as the next argument or after = (--quality=80).\n"
         "Each output is written to a temporary file and renamed over OUT only on success.\n",
         {{"--lossy", false, "-lossy"},
          {"-mixed", false},
          {"-kmin", true},
          {"-kmax", true},
          {"--quality", true, "-q"},
          {"--method", true, "-m"},
          {"--alpha-quality", true},
          {"--no-alpha-compression", false},
          {"--exact", false},
          {"--threads", false},
          {"--strip", false},
          {"--to", true},
          {"--option", true},
          {"--quiet", false},
          {"--keep-going", false},
          {"-o", true}},
         &runEncode},
        {"animate",
         "  animate FRAME... -o OUT [-d MS] [-loop N] [-lossy] [-q Q] [-m M] [-mixed] ...\n"
         "                             still pictures as the frames of an animated WebP\n",
         "usage: velmar animate [file options] [[frame options] FRAME]... -o OUT\n\n"
         "Makes an animated WebP of the FRAMEs (still pictures of any format a plugin reads,\n"
         "all of one size), as img2webp does with the same options: the same file, byte for\n"
         "byte. OUT - is standard output; it is written to a temporary file and renamed over\n"
         "OUT only on success.\n"
         "File options:\n"
         "  -loop N                 play N times (default 0: forever)\n"
         "  -kmin K, -kmax K        least and most frames between key frames (default: no key\n"
         "                          frames but the first; -kmax 0: every frame is one)\n"
         "  -mixed                  each frame lossy or lossless, whichever is smaller\n"
         "  -min_size               try harder for a smaller file\n"
         "  --quiet                 no report of the output\n"
         "Frame options, for the FRAMEs after them:\n"
         "  -d MS                   how long a frame shows, in ms (default 100)\n"
         "  -lossless, -lossy       the coding (default lossless)\n"
         "  -q Q                    quality, 0 to 100 (default 75)\n"
         "  -m M                    method, 0 (fast) to 6 (slower, better; default 4)\n"
         "Example: velmar animate -loop 2 a.png -lossy -q 60 b.png -d 250 c.png -o out.webp\n",
         {{"-d", true},
          {"-loop", true},
          {"-lossy", false},
          {"-lossless", false},
          {"-q", true},
          {"-m", true},
          {"-mixed", false},
          {"-kmin", true},
          {"-kmax", true},
          {"-min_size", false},
          {"--quiet", false},
          {"-o", true}},
         &runAnimate},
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
        "\nIMAGE, IN and OUT are paths, URIs (file://, http://, https://) or - (standard input\n"
        "or output). Plugins are loaded from the tool's own plugin folder, each folder of\n"
        "VELMAR_PLUGIN_PATH (\":\"-separated) and each --plugins.\n"
        "Run 'velmar help COMMAND' or 'velmar COMMAND -h' for a command's options.\n";
    return help;
}

}  // namespace velmar::cli
