// Helpers the maker's files share (not part of the library's interface).
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tools/samplezone/samplezone.h"

namespace samplezone {

// Sections per direction and points per section the level slicing stage
// holds.
constexpr int kMaxSections = 10000;

// drop_on_triangle, allowed to leave out contacts that cannot rise above
// `floor` (the best drop of the triangles seen before); any contact it
// returns is exact.
std::optional<double> drop_on_triangle_above(const Cutter& cutter, const Triangle& t, double x, double y,
                                             double floor);

// Threads to use: `wanted` when positive, else one per core.
int thread_count(int wanted);
// Calls row(j) for every j in [0, rows), `per_task` rows at a time on each
// of the threads.
void for_each_row(int rows, int threads, const std::function<void(int)>& row, int per_task = 2);

// The zone's $TMP directory (absolute).
std::string zone_tmp_dir(const std::string& zone);
// The environment variables a run in the zone sets, in zone.env's order.
std::vector<std::pair<std::string, std::string>> zone_variables(const std::string& zone);
// Sets them in this process and forgets what the stores cached, so that
// every name expands into the zone.
bool enter_zone(const std::string& zone, std::string& error);
// An analytic part by name (its lengths times `scale`) or an STL file.
std::unique_ptr<Part> load_part(const std::string& name, std::string& error, double scale = 1.0);

}  // namespace samplezone
