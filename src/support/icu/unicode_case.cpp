/*
 * Maps one code point to its simple uppercase form through ICU's u_toupper.
 */
#include "support/unicode_case.h"

#include <unicode/uchar.h>

namespace brimwell {

char32_t simple_upper_case(char32_t c) {
  return static_cast<char32_t>(u_toupper(static_cast<UChar32>(c)));
}

}  // namespace brimwell
