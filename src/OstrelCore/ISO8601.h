#pragma once
// Every time the board and its neighbouring files store is ISO 8601 text. This is the one
// place that writes such text, reads it back (through a cache shared by every thread) and
// compares two stamps.
#include "platform/Time.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace OstrelCore::ISO8601 {

// "2025-01-31T09:05:07.250Z": milliseconds, UTC, always with the fraction.
std::string now(platform::TimePoint time);

// The instant of a stamp in the fractional or the plain form ("2025-01-31T09:05:07Z"), or
// absent. Results (failures included) are cached by exact text; the cache is emptied whole
// when a store finds it holding more than 20,000 entries.
std::optional<platform::TimePoint> date(std::string_view text);

// Whether a lies after b. True whenever b is absent or empty; when both parse, compares the
// instants; otherwise compares the texts byte by byte.
bool isAfter(std::string_view a, const std::optional<std::string>& b);

// The cache's ceiling: a store that finds more entries than this empties the cache first.
inline constexpr std::size_t cacheLimit = 20'000;

// For tests and diagnostics: how many texts the cache holds, how many parses ran in this
// process, and a way to start from an empty cache.
std::size_t cacheCount();
std::size_t parseCount();
void clearCache();

}  // namespace OstrelCore::ISO8601
