// Sampling grids and the drop heights over them, computed on every core.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>

#include "tools/samplezone/internal.h"
#include "tools/samplezone/samplezone.h"

namespace samplezone {
namespace {

// Slack of the point count of a grid: a box 100 long at pitch 0.1 holds
// 1001 points although 100 / 0.1 comes out a little below 1000.
constexpr double kGridSlack = 1e-9;
}  // namespace

GridSpec grid_over(const Box& box, double pitch) {
    GridSpec g;
    g.pitch = pitch;
    g.x0 = box.xmin;
    g.y0 = box.ymin;
    g.nx = static_cast<int>(std::floor((box.xmax - box.xmin) / pitch + kGridSlack)) + 1;
    g.ny = static_cast<int>(std::floor((box.ymax - box.ymin) / pitch + kGridSlack)) + 1;
    return g;
}

int thread_count(int wanted) {
    if (wanted > 0) return wanted;
    unsigned n = std::thread::hardware_concurrency();
    return n == 0 ? 1 : static_cast<int>(n);
}

void for_each_row(int rows, int threads, const std::function<void(int)>& row, int per_task) {
    std::atomic<int> next{0};
    auto work = [&]() {
        for (;;) {
            int j0 = next.fetch_add(per_task);
            if (j0 >= rows) return;
            int j1 = std::min(rows, j0 + per_task);
            for (int j = j0; j < j1; ++j) row(j);
        }
    };
    int n = std::min(thread_count(threads), std::max(1, rows));
    std::vector<std::thread> pool;
    for (int k = 1; k < n; ++k) pool.emplace_back(work);
    work();
    for (auto& t : pool) t.join();
}

std::vector<double> drop_grid(const Part& part, const Cutter& cutter, const GridSpec& grid, int threads) {
    std::vector<double> out(static_cast<std::size_t>(grid.nx) * grid.ny, kNoMaterial);
    for_each_row(grid.ny, threads, [&](int j) {
        for (int i = 0; i < grid.nx; ++i) {
            auto z = part.drop(cutter, grid.x(i), grid.y(j));
            if (z) out[static_cast<std::size_t>(j) * grid.nx + i] = *z;
        }
    });
    return out;
}

}  // namespace samplezone
