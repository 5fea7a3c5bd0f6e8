// The fixed tables the core and its drivers keep their records in, so that
// nothing is allocated on the heap: a record is in use when its inUse is
// set, and a handle is the address of its record.
#pragma once

#include <cstddef>

// The most windows the core keeps; a driver's window table holds as many.
constexpr int kMaxWindows = 4;

// The first entry of a fixed table that is not in use, or null when all are.
template <typename Record, std::size_t kCount>
Record* FreeSlot(Record (&table)[kCount]) {
    for (Record& record : table) {
        if (!record.inUse) {
            return &record;
        }
    }
    return nullptr;
}

// The first entry in use for which matches holds, or null.
template <typename Record, std::size_t kCount, typename Test>
Record* FindInUse(Record (&table)[kCount], Test matches) {
    for (Record& record : table) {
        if (record.inUse && matches(record)) {
            return &record;
        }
    }
    return nullptr;
}
