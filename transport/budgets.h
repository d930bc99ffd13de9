// The transport's fixed budgets: the time it waits (TCP connect and proxy
// tunnel 30 seconds, TLS handshake 60, sending a request 30, the answer's
// header block 30 in all, its body 30 in all) and the largest body it keeps.
// Every wait measures its budget with this clock and every body checks this
// limit, so that tests can shrink both in one place.
#ifndef TRANSPORT_BUDGETS_H_
#define TRANSPORT_BUDGETS_H_

#include <cstdint>

// The monotonic clock in whole budget seconds, from an arbitrary start.
int64_t GWBudgetNow();

// A span of `seconds` budget seconds in milliseconds, as poll takes it; a
// span of 0 or less is 0.
int GWBudgetMs(int64_t seconds);

// The largest answer body a request keeps: a little under 2 GiB, what a
// string can hold.
int64_t GWBudgetMaxBody();

// Test seam: a budget second of `secondMs` milliseconds and bodies of at
// most `maxBody` bytes; 0 restores the product's value (1,000 ms; the string
// limit). The product never calls it.
void GWBudgetSetForTest(int secondMs, int64_t maxBody);

#endif  // TRANSPORT_BUDGETS_H_
