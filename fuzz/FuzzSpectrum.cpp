// The reference spectrum reader: any bytes either load (every record then holds a finite level and the
// presenter stops reading new frames) or fail and leave the presenter exactly as it was.
#include "editor/SpectrumPresenter.h"
#include "presets/ByteStream.h"

#include <cmath>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    SpectrumPresenter presenter;
    presenter.columnCount.assign(300);
    presenter.setAnalysisSize(4096);
    const std::vector<SpectrumPresenter::Record> before = presenter.records();
    MemoryInputStream in(data, size);
    if (presenter.load(in)) {
        for (const SpectrumPresenter::Record& r : presenter.records())
            if (!std::isfinite(r.current) || !std::isfinite(r.target)) __builtin_trap();
        if (presenter.live.value() || presenter.measurementCount() < 9) __builtin_trap();
    } else {
        const auto& after = presenter.records();
        if (after.size() != before.size() || !presenter.live.value()) __builtin_trap();
        for (std::size_t i = 0; i < after.size(); ++i)
            if (after[i].current != before[i].current || after[i].target != before[i].target)
                __builtin_trap();
    }
    return 0;
}
