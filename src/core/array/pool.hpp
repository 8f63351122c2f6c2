// Storage for large result buffers, kept for reuse once NumPy frees them.
//
// A result array of a few hundred kilobytes or more is otherwise mapped
// fresh from the system on every operation, and the first write to each of
// its pages faults and has the page cleared: for a cheap loop such as an
// addition that costs more than the arithmetic. Buffers released here are
// held (up to a bound) and handed to the next result that fits, whose pages
// are then already mapped.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

namespace varnelo::array {

class BufferPool {
public:
    BufferPool() { held_.reserve(MAX_HELD); }  // give never allocates
    ~BufferPool() {
        for (const Held& h : held_) std::free(static_cast<char*>(h.data) - HEADER);
    }
    BufferPool(const BufferPool&) = delete;
    BufferPool& operator=(const BufferPool&) = delete;

    // Buffers below this many bytes come from the ordinary allocator.
    static constexpr std::size_t MIN_BYTES = std::size_t{1} << 17;
    // At most this many bytes and buffers are held for reuse.
    static constexpr std::size_t MAX_HELD_BYTES = std::size_t{64} << 20;
    static constexpr std::size_t MAX_HELD = 16;

    // A buffer of at least `bytes` bytes, aligned to ALIGN; throws
    // std::bad_alloc when none is to be had.
    void* take(std::size_t bytes) {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            // The smallest held buffer that fits without wasting more than half.
            auto best = held_.end();
            for (auto it = held_.begin(); it != held_.end(); ++it) {
                if (it->capacity >= bytes && it->capacity / 2 <= bytes &&
                    (best == held_.end() || it->capacity < best->capacity))
                    best = it;
            }
            if (best != held_.end()) {
                void* data = best->data;
                held_bytes_ -= best->capacity;
                held_.erase(best);
                return data;
            }
        }
        const std::size_t capacity = (bytes + ALIGN - 1) / ALIGN * ALIGN;
        auto* block = static_cast<char*>(std::aligned_alloc(ALIGN, HEADER + capacity));
        if (block == nullptr) throw std::bad_alloc();
        *reinterpret_cast<std::size_t*>(block) = capacity;
        return block + HEADER;
    }

    // Gives back a buffer from take: held for reuse, or freed.
    void give(void* data) noexcept {
        char* block = static_cast<char*>(data) - HEADER;
        const std::size_t capacity = *reinterpret_cast<const std::size_t*>(block);
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            if (held_.size() < MAX_HELD && held_bytes_ + capacity <= MAX_HELD_BYTES) {
                held_.push_back({data, capacity});
                held_bytes_ += capacity;
                return;
            }
        }
        std::free(block);
    }

private:
    static constexpr std::size_t ALIGN = 64;
    static constexpr std::size_t HEADER = ALIGN;  // holds the capacity, keeps the data aligned

    struct Held {
        void* data;
        std::size_t capacity;
    };

    std::mutex mutex_;
    std::vector<Held> held_;
    std::size_t held_bytes_ = 0;
};

// Takes a buffer of `bytes` from the pool, hands it to the object that
// make_owner(data) returns, which gives it back when destroyed, and returns
// use(data, owner). Until the owner exists a failure gives the buffer back
// here; from then on the owner alone gives it back, also when use throws.
template <class MakeOwner, class Use>
auto with_pooled_buffer(BufferPool& pool, std::size_t bytes, MakeOwner make_owner, Use use) {
    void* data = pool.take(bytes);
    auto owner = [&] {
        try {
            return make_owner(data);
        } catch (...) {
            pool.give(data);
            throw;
        }
    }();
    return use(data, std::move(owner));
}

// The module's pool. Never destroyed: arrays may outlive the module's static
// objects at interpreter exit.
inline BufferPool& pool() {
    static BufferPool* const instance = new BufferPool();
    return *instance;
}

}  // namespace varnelo::array
