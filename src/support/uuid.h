#pragma once
// Random (version-4) UUIDs for the ids of stored records.
#include <string>

namespace brimwell {

class Random;

// "xxxxxxxx-xxxx-4xxx-yxxx-xxxxxxxxxxxx" in lower-case hexadecimal, y one of 8, 9, a, b: 122 random
// bits from the port, the version and variant bits set as RFC 9562 asks.
std::string make_uuid_v4(Random& random);

}  // namespace brimwell
