#include "JpegDecodeLimits.h"

#include <fmt/format.h>
#include <algorithm>

#include "JpegErrors.h"
#include "tessik/Error.h"

namespace velmar::jpeg {

namespace {

std::uint64_t roundUp(std::uint64_t value, std::uint64_t multiple) {
    return (value + multiple - 1) / multiple * multiple;
}

std::uint64_t blocksOf(const jpeg_component_info& component) {
    return std::uint64_t{component.width_in_blocks} * component.height_in_blocks;
}

// The refusal of a file whose scans, counted up to the current one, go past the bounds; null
// while they stay within them. Nothing unwinds from here into libjpeg.
std::exception_ptr refusalOf(const jpeg_decompress_struct& info, const ScanBudget& budget) {
    try {
        if (info.input_scan_number > kMaxScans) {
            throw tessik::Error(fmt::format(
                "JPEG data has more than {} scans; refused as too costly to decode", kMaxScans));
        }
        if (budget.blocksCoded > kMaxPasses * budget.imageBlocks) {
            throw tessik::Error(
                fmt::format("JPEG scans go over the picture more than {} times; refused as too "
                            "costly to decode",
                            kMaxPasses));
        }
        return nullptr;
    } catch (...) {
        return std::current_exception();
    }
}

// Called by libjpeg before each band of rows it decodes: a new scan is counted before any of
// its blocks is. Holds no object with a destructor where it jumps.
void onProgress(j_common_ptr common) {
    auto* info = reinterpret_cast<j_decompress_ptr>(common);
    auto* budget = reinterpret_cast<ScanBudget*>(info->progress);
    if (info->input_scan_number == budget->lastScan)
        return;
    budget->lastScan = info->input_scan_number;
    for (int i = 0; i < info->comps_in_scan; ++i)
        budget->blocksCoded += blocksOf(*info->cur_comp_info[i]);
    jpegErrors(common).exception = refusalOf(*info, *budget);
    if (jpegErrors(common).exception)
        abortJpeg(common);
}

}  // namespace

void useScanBudget(j_decompress_ptr info, ScanBudget& budget) {
    budget.manager.progress_monitor = onProgress;
    budget.imageBlocks = 0;
    for (int i = 0; i < info->num_components; ++i)
        budget.imageBlocks += blocksOf(info->comp_info[i]);
    budget.blocksCoded = 0;
    budget.lastScan = 0;
    info->progress = &budget.manager;
}

std::uint64_t coefficientBytes(const jpeg_decompress_struct& info) {
    // As libjpeg decides from the first scan (jpeg_has_multiple_scans, which must not be
    // called outside its error handling).
    if (info.comps_in_scan == info.num_components && !info.progressive_mode)
        return 0;
    // As libjpeg sizes the buffer: each component's blocks, rounded up to whole MCUs.
    std::uint64_t blocks = 0;
    for (int i = 0; i < info.num_components; ++i) {
        const jpeg_component_info& component = info.comp_info[i];
        blocks += roundUp(component.width_in_blocks, component.h_samp_factor) *
                  roundUp(component.height_in_blocks, component.v_samp_factor);
    }
    return blocks * sizeof(JBLOCK);
}

std::uint64_t coefficientBytesAllowed(std::uint64_t fileBytes) {
    return std::max(kFreeCoefficientBytes, fileBytes * kCoefficientBytesPerFileByte);
}

}  // namespace velmar::jpeg
