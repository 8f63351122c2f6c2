// The buffer pool of the array results: a buffer handed to an owner goes
// back to the pool exactly once, whichever step of the hand-over fails.
#include <gtest/gtest.h>

#include <new>
#include <stdexcept>
#include <utility>

#include "array/pool.hpp"

using varnelo::array::BufferPool;
using varnelo::array::with_pooled_buffer;

namespace {

// Gives its buffer back when destroyed, like the capsule of a result array.
class Owner {
public:
    Owner(BufferPool& pool, void* data) : pool_(&pool), data_(data) {}
    Owner(Owner&& other) noexcept : pool_(other.pool_), data_(std::exchange(other.data_, nullptr)) {}
    Owner& operator=(Owner&&) = delete;
    ~Owner() {
        if (data_ != nullptr) pool_->give(data_);
    }

private:
    BufferPool* pool_;
    void* data_;
};

TEST(BufferPool, AHandedOverBufferGoesBackOnce) {
    BufferPool pool;
    const std::size_t bytes = BufferPool::MIN_BYTES;
    const auto owned = [&pool](void* data) { return Owner(pool, data); };
    // The step after the hand-over fails: only the owner gives the buffer back.
    EXPECT_THROW(with_pooled_buffer(pool, bytes, owned,
                                    [](void*, Owner) -> int { throw std::runtime_error("array not made"); }),
                 std::runtime_error);
    // Making the owner fails: the buffer goes back to the pool.
    EXPECT_THROW(with_pooled_buffer(
                     pool, bytes, [](void*) -> Owner { throw std::bad_alloc(); }, [](void*, Owner) { return 0; }),
                 std::bad_alloc);
    // One buffer is held, once: a second take gets a buffer of its own.
    void* a = pool.take(bytes);
    void* b = pool.take(bytes);
    EXPECT_NE(a, b);
    pool.give(a);
    pool.give(b);
}

}  // namespace
