#pragma once

#include <cstddef>

namespace lumvar::test
{
/** Counts heap allocations made on this thread while armed; audio code must make none. */
class ScopedAllocationCounter
{
public:
    ScopedAllocationCounter();
    ~ScopedAllocationCounter();
    std::size_t count() const;

private:
    std::size_t start;
};
} // namespace lumvar::test
