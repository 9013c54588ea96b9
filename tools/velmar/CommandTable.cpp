/*
 * Holds the tool's commands in one table built on first use. Each entry gives the command's name,
 * the line it adds to the general help, its own help text, the flag specs its arguments are split
 * by, and the function that runs it. findCommand looks a command up by exact name, and generalHelp
 * joins the summary lines in table order, so the table's order is the order of the general help.
 * The table lives for the rest of the program, so pointers and references into it stay valid.
 */
#include "CommandTable.h"

#include "Commands.h"
#include "WriterOptions.h"

namespace velmar::cli {

// A function-local static, initialized once on the first call (thread-safe since C++11), so
// encoderOptionsHelp() and encoderFlags() run at first use rather than at program start.
const std::vector<Command>& commandTable() {
    // Each entry reads name, summary, help, flags, runner. A summary ends in a newline and may
    // carry its own indented continuation lines, which generalHelp copies unchanged. In a flag
    // spec the fields are name, takes-a-value, alias and value words: {"--nofancy", false,
    // "--no-fancy"} is one option found as --nofancy under either spelling. Decode's --to lists
    // the words shell completion offers, while thumbnail's --to lists none. plugins declares no
    // flags, so parseArguments refuses any word there starting with "-" (other than "-" itself,
    // and before "--") as an unknown option.
    static const std::vector<Command> table = {
        {"plugins",
         "  plugins                    list the plugins found\n",
         "usage: velmar plugins\n\n"
         "Each plugin: name, version, formats and extensions or schemes, library.\n"
         "Libraries that were refused are listed on standard error.\n",
         {},
         &runPlugins},
        {"info",
         "  info [--json] IMAGE...     what images are: shape, coding, frames, chunks, origin\n",
         "usage: velmar info [--json] IMAGE...\n\n"
         "Width, height, data type, channels, bit depth, alpha, interpretation, metadata blocks\n"
         "and origin of each IMAGE (a path, a URI, or - for standard input; any format a plugin\n"
         "reads), then what its file holds, as its plugin reports it: file size, whether the\n"
         "file is complete, coding (WebP: lossless, lossy, lossy+alpha, mixed for an animation\n"
         "of lossy and lossless frames; PNG: deflate; JPEG: baseline, progressive...), bits per\n"
         "pixel (file bits over the pixels of every frame), animation (frames, loop count,\n"
         "durations) and each chunk's size in bytes. --json prints the same as one JSON object\n"
         "a line (keys in the README). Several images: a block each (a blank line between),\n"
         "beginning with the file's name. A file that cannot be read, or whose chunks run past\n"
         "its end (cut short: what could be read is printed), makes the exit status 1; the\n"
         "other images are described all the same.\n",
         {{"--json", false}},
         &runInfo},
        {"decode",
         "  decode IMAGE OUT [--region X,Y,W,H] [--resize W,H] [--frame N | --frames] ...\n"
         "                             write the image, a region, a scaled size or frames of it\n"
         "                             as .ppm, .pam, .png, .jpg, .raw...; - for standard output\n",
         "usage: velmar decode IMAGE OUT [options]\n"
         "       velmar decode IMAGE -o OUT [options]\n\n"
         "Decodes IMAGE (a path, a URI, or - for standard input; any format a plugin reads)\n"
         "into OUT, written by the writer plugin of its extension ('velmar plugins' lists\n"
         "them), with the ICC profile, EXIF and XMP of IMAGE where the format holds them:\n"
         "  .ppm  RGB (alpha dropped)   .pgm  grey   .pam  the image's channels\n"
         "  .png  grey or RGB, with or without alpha   .jpg  grey or RGB (alpha dropped)\n"
         "  .raw  the samples as read, row after row   .webp  WebP (lossless)\n"
         "OUT - is standard output (raw samples unless --to names a format); an http(s)\n"
         "OUT is uploaded. Lossy WebP chroma is upsampled as dwebp does (the same bytes).\n"
         "  --region X,Y,W,H        only the W x H pixels at X,Y: the same pixels as in the\n"
         "                          whole image (dwebp -crop makes the crop's edges the\n"
         "                          image's)\n"
         "  --resize W,H            scaled to W x H while decoding (WebP), as dwebp -resize W H;\n"
         "                          a 0 keeps the aspect ratio; after --region, as dwebp -crop\n"
         "                          -resize (libwebp starts a lossy crop at even X and Y)\n"
         "  --nofancy, --no-fancy   simple chroma upsampling, as dwebp -nofancy\n"
         "  --frame N               frame N (from 1) of an animation, as shown: composed on\n"
         "                          its canvas (RGBA); an animation needs it or --frames\n"
         "  --frames                every frame, OUT a name with %d (frame-%03d.png: 001,\n"
         "                          002, ...; frames counted from 1); the file is read and\n"
         "                          each frame composed once\n"
         "  --to FORMAT             the writer of this extension (png, ppm, ...), whatever\n"
         "                          OUT's name\n"
         "  --strip                 no metadata in the file\n"
         "  --threads               decode lossy images with a second thread (as dwebp -mt)\n"
         "  -o OUT                  OUT, as dwebp's -o\n"
         "The exit status is 0 only when every pixel was decoded: an image cut short fails.\n",
         {{"--region", true},
          {"--resize", true},
          {"--nofancy", false, "--no-fancy"},
          {"--frame", true},
          {"--frames", false},
          {"--to", true, "", {"jpg", "pam", "pgm", "png", "ppm", "raw", "webp"}},
          {"--strip", false},
          {"--threads", false},
          {"-o", true}},
         &runDecode},
        {"thumbnail",
         "  thumbnail IMAGE OUT --size N\n"
         "                             the image scaled as it is decoded, its longer side N\n",
         "usage: velmar thumbnail IMAGE OUT --size N [options]\n\n"
         "Scales IMAGE (WebP: libwebp scales while decoding, never holding the whole picture)\n"
         "so that its longer side is N pixels, up or down, the other side in proportion\n"
         "(rounded up, as dwebp -resize N 0 or 0 N: the same bytes), and writes it to OUT as\n"
         "decode does (any extension a writer plugin claims; - for standard output). Other\n"
         "formats have no scaled read, and are refused saying so.\n"
         "  --size N                the longer side, 1 to 16383 pixels\n"
         "  --region X,Y,W,H        the W x H pixels at X,Y, scaled (as dwebp -crop -resize)\n"
         "  --to FORMAT             the writer of this extension, whatever OUT's name\n"
         "  --strip                 no metadata in the file\n"
         "  --threads               decode with a second thread\n"
         "  -o OUT                  OUT\n",
         {{"--size", true},
          {"--region", true},
          {"--to", true},
          {"--strip", false},
          {"--threads", false},
          {"-o", true}},
         &runThumbnail},
        {"encode",
         "  encode IN... (OUT | -o DIR) [-q Q] [-m M] [-lossless] [-preset P] [-metadata M] ...\n"
         "                             encode pictures (PNG, JPEG, GIF, WebP, PPM...) to WebP, as\n"
         "                             cwebp does; an animation stays one\n",
         "usage: velmar encode IN OUT [options]\n"
         "       velmar encode IN... -o DIR [options]\n\n"
         "IN: a picture of any format a plugin reads (PNG, JPEG, GIF, WebP, PPM, PGM, PAM;\n"
         "16-bit samples are scaled to 8 bits with rounding), at most 16383 pixels a side; -\n"
         "reads it from standard input (known by its first bytes). An animation (GIF, APNG,\n"
         "animated WebP) becomes an animated WebP of all its frames, their durations and its\n"
         "loop count, encoded as gif2webp encodes a GIF: lossless unless --lossy or -mixed,\n"
         "quality 75 and method 4 unless -q and -m say. OUT's extension picks the\n"
         "writer (.webp); OUT - is standard output (WebP). With -o, each IN goes to\n"
         "DIR/NAME.webp; with one IN, -o may also name the output itself.\n"
         "The coding is cwebp's, with cwebp's defaults and options (either spelling): lossy,\n"
         "quality 75, method 4; a PNG without metadata gives the bytes cwebp gives. A WebP IN\n"
         "with no encoder option is not coded again: its image data is copied and only its\n"
         "metadata changes (as webpmux does). The ICC profile, EXIF and XMP of IN are kept as\n"
         "they are (unlike cwebp, whose default is -metadata none): an EXIF orientation is\n"
         "carried along, not applied to the pixels, unless --auto-orient.\n"
         "Each output is reported on standard error: size, bits per pixel, coding, metadata.\n\n"
         "Encoder options (each sets a key of the WebP writer; see the README):\n" +
             encoderOptionsHelp() +
             "\nAnimations (gif2webp's options):\n"
             "  -mixed                    each frame lossy or lossless, whichever is smaller\n"
             "  -kmin K, -kmax K          the least and most frames between key frames\n"
             "                            (default 9 and 17; lossy or mixed 3 and 5)\n"
             "\nMetadata and the rest:\n"
             "  --metadata M              the blocks kept: all (default), none, or a list of\n"
             "                            icc, exif, xmp (also -metadata)\n"
             "  --strip                   no metadata in the file (--metadata none)\n"
             "  --set KIND=FILE           the ICC profile, EXIF or XMP (KIND icc, exif, xmp)\n"
             "                            read from FILE, as webpmux -set\n"
             "  --auto-orient             turn the pixels as the EXIF orientation says; the\n"
             "                            EXIF kept then says 1. Dropping an orientation\n"
             "                            without it is warned of\n"
             "  --to FORMAT               the writer for this extension (webp), whatever OUT's\n"
             "                            name\n"
             "  --option KEY=VALUE        a writer key, as a host sets it (lossless, quality,\n"
             "                            webp.sns_strength, webp.preset...; the README lists\n"
             "                            them); encoder options take precedence\n"
             "  --quiet                   no report of each output (also -quiet)\n"
             "  --keep-going              go on after an input fails, then exit 1 listing\n"
             "                            failures\n"
             "  -j, --jobs N              encode N inputs at a time (default: one a processor);\n"
             "                            reports in input order; after a failure without\n"
             "                            --keep-going no further input is started\n"
             "  --shard K/N               only the K-th of N equal shares of the sorted\n"
             "                            inputs, so that N workers convert a batch once with\n"
             "                            no coordination\n"
             "An IN with \"*\" in its last name is a pattern, expanded through its protocol's\n"
             "listing: 'photos/*.jpg', 's3://bucket/raw/*.jpg'.\n"
             "Options take their value as the next argument, after = (--quality=80), or a\n"
             "one-letter option straight after it (-q80). An out-of-range value is refused\n"
             "before any work. Each output is written to a temporary file and renamed over OUT\n"
             "only on success.\n",
         [] {
             // encode's flags are encoderFlags() followed by the command's own, so they are built
             // by a lambda that is called at once. findFlag takes the first spec that matches a
             // spelling, so an entry here that repeated a spelling already in encoderFlags() would
             // never be the one found.
             std::vector<FlagSpec> flags = encoderFlags();
             // "-j" is a one-letter alias taking one value, so "-j4" is read as --jobs 4 by the
             // attached-value rule, as "-oDIR" is read for -o. The value words of --metadata and
             // --to serve completion only; parseArguments does not check them, which leaves that
             // to the command.
             flags.insert(flags.end(),
                          {{"--metadata", true, "-metadata", {"all", "none", "icc", "exif", "xmp"}},
                           {"--strip", false},
                           {"--set", true},
                           {"--auto-orient", false},
                           {"-mixed", false},
                           {"-kmin", true},
                           {"-kmax", true},
                           {"--to", true, "", {"webp"}},
                           {"--option", true},
                           {"--quiet", false, "-quiet"},
                           {"--keep-going", false},
                           {"--shard", true},
                           {"--jobs", true, "-j"},
                           {"-o", true}});
             return flags;
         }(),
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
         "one a line, sorted: a path or file URI lists a local folder, an s3 URI\n"
         "('s3://bucket/raw/*.jpg') the keys of a bucket. A PATTERN without a folder lists\n"
         "the working folder; --host H names that host in the URIs.\n",
         {{"--host", true}},
         &runLs},
    };
    return table;
}

// A linear scan by exact name. The general help's "help" is not in the table, so it returns
// nullptr, as a misspelt name does, for the caller to handle.
const Command* findCommand(const std::string& name) {
    for (const auto& command : commandTable()) {
        if (command.name == name)
            return &command;
    }
    return nullptr;
}

std::string generalHelp() {
    // The usage line, then the seven summaries in table order (plugins first, ls last), then a
    // fixed note. --plugins comes before COMMAND in the usage line and appears in no command's
    // flag list here.
    std::string help = "usage: velmar [--plugins DIR]... COMMAND [ARGS]\n\nCommands:\n";
    // Summaries are appended as they are; their own newlines and leading spaces make the two
    // columns line up.
    for (const auto& command : commandTable())
        help += command.summary;
    // The footer describes arguments shared by every command (paths, URIs, "-", plugin folders)
    // and how to reach a command's own help, so it is not repeated in each entry.
    help +=
        "\nIMAGE, IN and OUT are paths, URIs (file://, http://, https://) or - (standard input\n"
        "or output). Plugins are loaded from the tool's own plugin folder, each folder of\n"
        "VELMAR_PLUGIN_PATH (\":\"-separated) and each --plugins.\n"
        "Run 'velmar help COMMAND' or 'velmar COMMAND -h' for a command's options.\n";
    return help;
}

}  // namespace velmar::cli
