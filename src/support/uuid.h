#pragma once
// Random (version-4) UUIDs in their 36-character lower-case hyphenated form, 8-4-4-4-12 hexadecimal
// digits, from the system's random source.
#include <string>

namespace brimwell {

class Random;

std::string make_uuid_v4(Random& random);

}  // namespace brimwell
