#pragma once

#include <webp/encode.h>

#include "velmar/OptionMap.h"

namespace velmar::webp {

// The WebP writer's namespaced creation keys that tune libwebp's encoder: each read only from
// the option map given at creation and only when present, each checked (tessik::Error naming
// the key and what it takes) before anything is written. A host that sets none of them gets
// the writer's own configuration.
//
// Key                   Kind     Takes                     libwebp
// "webp.preset"         string   default, photo, picture,  WebPConfigPreset: the base the
//                                drawing, icon, text       writer's defaults and keys go over
// "webp.lossless_preset" integer 0 (fast) to 9 (smallest)  WebPConfigLosslessPreset: lossless,
//                                                          method and quality, over those keys
// "webp.near_lossless"  integer  0 to 100 (100: off)       near_lossless (lossless coding)
// "webp.sharp_yuv"      bool                               use_sharp_yuv
// "webp.target_size"    integer  bytes, 0: none            target_size
// "webp.target_psnr"    number   dB, 0: none               target_PSNR
// "webp.pass"           integer  1 to 10                   pass
// "webp.qmin", "webp.qmax" integer 0 to 100, qmin <= qmax  qmin, qmax
// "webp.autofilter"     bool                               autofilter
// "webp.filter_strength" integer 0 to 100                  filter_strength
// "webp.filter_sharpness" integer 0 to 7                   filter_sharpness
// "webp.strong_filter"  bool     false: simple filter      filter_type
// "webp.sns_strength"   integer  0 to 100                  sns_strength
// "webp.segments"       integer  1 to 4                    segments
// "webp.partition_limit" integer 0 to 100                  partition_limit
// "webp.image_hint"     string   default, picture, photo,  image_hint
//                                graph
// "webp.alpha_filtering" string  none, fast, best          alpha_filtering
// "webp.preprocessing"  integer  0 to 7                    preprocessing
// "webp.emulate_jpeg_size" bool                            emulate_jpeg_size
// "webp.low_memory"     bool                               low_memory
// "webp.exact"          bool                               exact
// "webp.threads"        bool                               thread_level
//
// The configuration is built as: the preset (the default one without "webp.preset") at
// quality 60; the writer's defaults (lossless, method 3, alpha compressed at quality 100);
// the five options; the keys of this table; "webp.lossless_preset".

// The preset "webp.preset" names; WEBP_PRESET_DEFAULT without it.
WebPPreset presetOf(const velmar::OptionMap& options);

// Applies every key of the table but "webp.preset" that `options` holds, then
// "webp.lossless_preset", to `config`.
void applyEncoderControls(WebPConfig& config, const velmar::OptionMap& options);

}  // namespace velmar::webp
