/*
 * Replaces the global allocation operators for the whole program so that the throwing forms of new
 * add to a per-thread total while a counter lives on that thread. Each counter remembers the total
 * at its construction and reports the growth since then.
 */
#include "support/AllocationCounter.h"

#include <cstdlib>
#include <new>

namespace
{
// A depth, not a flag: when an inner counter ends, 2 drops to 1 and the outer one keeps counting.
thread_local int armed = 0;
thread_local std::size_t allocations = 0;

void* allocate (std::size_t size)
{
    if (armed > 0)
        ++allocations;
    // malloc may return null for zero bytes, which would look like a failure here, so one byte is
    // requested.
    if (void* p = std::malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void* allocateAligned (std::size_t size, std::align_val_t align)
{
    if (armed > 0)
        ++allocations;
    const auto a = static_cast<std::size_t> (align);
    // aligned_alloc takes a multiple of the alignment: 100 bytes at 64 become 163 / 64 * 64 = 128.
    if (void* p = std::aligned_alloc (a, (size + a - 1) / a * a))
        return p;
    throw std::bad_alloc();
}
} // namespace

void* operator new (std::size_t size) { return allocate (size); }
void* operator new[] (std::size_t size) { return allocate (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept { return std::malloc (size == 0 ? 1 : size); }
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept { return std::malloc (size == 0 ? 1 : size); }
void* operator new (std::size_t size, std::align_val_t a) { return allocateAligned (size, a); }
void* operator new[] (std::size_t size, std::align_val_t a) { return allocateAligned (size, a); }
// free releases memory from both malloc and aligned_alloc, so every delete form can share it.
void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }
void operator delete (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }

namespace lumvar::test
{
ScopedAllocationCounter::ScopedAllocationCounter() : start (allocations) { ++armed; }
ScopedAllocationCounter::~ScopedAllocationCounter() { --armed; }
std::size_t ScopedAllocationCounter::count() const { return allocations - start; }
} // namespace lumvar::test
