#pragma once
#include <span>

#include "host/app_context.h"

namespace brimwell {

// The one configuration of this application, around the embedded page files.
AppContext build_app_context(std::span<const AssetEntry> assets);

}  // namespace brimwell
