#pragma once

// Namespaced option keys that every format plugin of this family understands. A plugin reads
// each only from the option map given to createExtractor or createWriter, and only when it
// is there: a host that does not set one gets exactly what it got without it. setOption
// knows none of them.
namespace velmar::keys {

// Extractor, bool: the metadata nodes ("ICCP", "EXIF", "XMP") carry the blocks' bytes as
// string values (see tessik/MetadataPayloads.h). Without it a node only says the block is
// there.
inline constexpr const char* kMetadataPayloads = "metadata.payloads";

// Writer, string: which metadata blocks of the view's metadata tree (nodes carrying their
// bytes) go into the file: "all" (every block the format holds; the others are left out
// without a word), "none", or a comma-separated list of "icc", "exif", "xmp" (a block the
// format cannot hold is then said to be left out, in the writer's notices()). Without it no
// block is written.
inline constexpr const char* kMetadataWrite = "metadata.write";

// Extractor, bool: the view offers what its file is made of (chunks, coding, frames, whether
// the file is complete) under tessik::kFileLayoutExtensionId.
inline constexpr const char* kFileLayout = "file.layout";

// Extractor, bool: a still image offers the coded picture of its file under
// tessik::kEncodedImageExtensionId, so that a writer of its format can copy it instead of
// coding the pixels again (the WebP writer's "webp.copy_bitstream").
inline constexpr const char* kEncodedImage = "file.encoded_image";

// Extractor, bool: an animated image offers its frames, durations and loop count under
// tessik::kAnimationExtensionId, and a read of the view gives its first frame as shown.
// Without it an animated image is read as the format's reader always read it.
// Writer, bool: a multi-image view (tessik::MultiImageView, such as tessik::AnimationView) is
// written as an animation whose frames are its images, in order, each of the first's size,
// read one at a time; their durations and the loop count come from the
// tessik::AnimationExtension the view offers under tessik::kAnimationExtensionId (without one:
// 100 ms each, playing forever), and the file's metadata from the first frame's tree. A view
// that is an image is written as without the key; without the key a multi-image view is
// refused as it always was.
inline constexpr const char* kAnimationFrames = "animation.frames";

// Writer, with "animation.frames": "animation.frame.{index}.{option}" (frames counted from 0)
// sets one of the writer's options for that frame alone ("animation.frame.3.quality" = 40),
// over the value every other frame takes. An index past the last frame is refused.
inline constexpr const char* kAnimationFramePrefix = "animation.frame.";

// Extractor, bool: the host reads the view from the top down in strips of whole rows, each
// starting where the one before ended (what every writer does). A reader that would otherwise
// decode from the first row on every read keeps its decoding between such reads, so that the
// picture is decoded once; any other read is answered as without the key. Where such a read
// fails because the data ends early ("webp.require_complete"), the rows it counts are those
// of the whole picture: "Image data ends early: {rows decoded} of {picture height} rows".
inline constexpr const char* kReadTopDown = "read.top_down";

}  // namespace velmar::keys
