#pragma once
// A link opener that only notes the addresses it was asked to open.
#include <string>
#include <vector>

#include "host/host_operations.h"

namespace brimwell {

class RecordingLinks : public LinkOpener {
 public:
  std::string open(const std::string& address) override {
    opened.push_back(address);
    return {};
  }
  std::vector<std::string> opened;
};

}  // namespace brimwell
