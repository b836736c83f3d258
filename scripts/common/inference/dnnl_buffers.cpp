/*
 * Lets the intermediate values of a plan share memory. fresh() and view() hand out memory objects
 * without data while the steps are being recorded; place() then reads from the finished step list
 * how long each value is needed and gives values whose lifetimes do not overlap the same buffer.
 * It must therefore run after the last step is recorded and before a step that uses these memories
 * executes.
 */
#include <algorithm>
#include <cstdlib>
#include <map>

#include "common/inference/dnnl_plan.hpp"

namespace vexmoro::inference::dnnl_plan {

dnnl::memory Buffers::fresh(const dnnl::memory::desc& desc) {
    dnnl::memory m(desc, engine_, DNNL_MEMORY_NONE);
    slots_.push_back({m, {}});
    return m;
}

dnnl::memory Buffers::view(const dnnl::memory& base, const dnnl::memory::desc& desc) {
    // A view of a view lands in the same slot as the first memory, so they share one buffer and
    // one lifetime.
    for (Slot& s : slots_)
        if (s.memory.get() == base.get() ||
            std::any_of(s.views.begin(), s.views.end(), [&](const dnnl::memory& v) { return v.get() == base.get(); })) {
            dnnl::memory v(desc, engine_, DNNL_MEMORY_NONE);
            s.views.push_back(v);
            return v;
        }
    return dnnl::memory(desc, engine_, base.get_data_handle());  // a buffer of its own (an input's)
}

std::vector<std::shared_ptr<void>> Buffers::place(const std::vector<Step>& steps,
                                                  const std::vector<dnnl::memory>& kept) {
    // Each slot's first and last step.
    std::map<dnnl_memory_t, size_t> slot_of;
    for (size_t i = 0; i < slots_.size(); ++i) {
        slot_of[slots_[i].memory.get()] = i;
        for (const auto& v : slots_[i].views) slot_of[v.get()] = i;
    }
    std::vector<size_t> first(slots_.size(), steps.size()), last(slots_.size(), 0);
    for (size_t s = 0; s < steps.size(); ++s)
        for (const auto& [arg, m] : steps[s].args)
            if (auto it = slot_of.find(m.get()); it != slot_of.end()) {
                first[it->second] = std::min(first[it->second], s);
                last[it->second] = std::max(last[it->second], s);
            }
    // Kept values stay busy past the last step's index, so no later slot takes over their buffer
    // before the caller reads them.
    for (const auto& m : kept)
        if (auto it = slot_of.find(m.get()); it != slot_of.end()) last[it->second] = steps.size();

    // In the order they are first written, each slot takes the smallest free buffer that fits.
    struct Buffer {
        std::shared_ptr<void> data;
        size_t bytes;
        size_t busy_until;
    };
    std::vector<Buffer> buffers;
    std::vector<size_t> order(slots_.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return first[a] < first[b]; });
    for (size_t i : order) {
        const size_t bytes = std::max<size_t>(slots_[i].memory.get_desc().get_size(), 64);
        Buffer* best = nullptr;
        // The strict comparison keeps a step's inputs and outputs apart: a buffer last used in
        // step 3 is free from step 4 on.
        for (Buffer& b : buffers)
            if (b.busy_until < first[i] && b.bytes >= bytes && (!best || b.bytes < best->bytes)) best = &b;
        // The size is rounded up to a multiple of the alignment: 100 bytes become 128.
        if (!best) {
            // Cache-line aligned, as oneDNN's kernels prefer.
            void* p = std::aligned_alloc(64, (bytes + 63) / 64 * 64);
            if (!p) throw std::bad_alloc();
            buffers.push_back({std::shared_ptr<void>(p, std::free), bytes, 0});
            best = &buffers.back();
        }
        best->busy_until = last[i];
        slots_[i].memory.set_data_handle(best->data.get());
        for (auto& v : slots_[i].views) v.set_data_handle(best->data.get());
    }
    std::vector<std::shared_ptr<void>> out;
    // The memory objects hold bare pointers, so these owners must live as long as the plan runs.
    for (auto& b : buffers) out.push_back(std::move(b.data));
    return out;
}

}  // namespace vexmoro::inference::dnnl_plan
