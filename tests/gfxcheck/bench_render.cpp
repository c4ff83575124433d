// Rendering speed of the check's scene at the size of its picture file.
#include <benchmark/benchmark.h>

#include "platform/hoops/render.h"

namespace {

hoops::Segment check_scene()
{
    hoops::Segment s;
    hoops::Attributes& a = s.attributes;
    a.face_diffuse = {0, 1, 0};
    a.face_specular = {1, 1, 1};
    a.text_color = {1, 0, 0};
    a.edges_visible = a.markers_visible = false;
    a.camera_position = {-0.4, 0.4, -1.0};
    hoops::Mesh m;
    // The grid's 16 points must match the number of coordinate triples below, 48 reals in all.
    m.rows = m.columns = 4;
    m.points = {-0.9f, -0.9f, 1.0f,  -0.9f, -0.3f, -1.0f, -0.9f, 0.3f, -1.0f, -0.9f, 0.9f, 1.0f,
                -0.3f, -0.9f, 0.0f,  -0.3f, -0.3f, 1.0f,  -0.3f, 0.3f, 1.0f,  -0.3f, 0.9f, 0.0f,
                0.3f,  -0.9f, 1.0f,  0.3f,  -0.3f, -1.0f, 0.3f,  0.3f, 0.0f,  0.3f,  0.9f, 1.0f,
                0.9f,  -0.9f, 0.0f,  0.9f,  -0.3f, 0.0f,  0.9f,  0.3f, 0.0f,  0.9f,  0.9f, 0.0f};
    s.meshes.push_back(m);
    s.texts.push_back({{0, 0, -1}, "Press a key to exit"});
    return s;
}

void BM_RenderCheckScene(benchmark::State& state)
{
    // Built once outside the loop, so the time measured is that of rendering and not of setting up
    // the mesh and text.
    const hoops::Segment scene = check_scene();
    for (auto _ : state) {
        hoops::Image image = hoops::render(scene, 768, 615);
        // Marks the pixels as used, so the compiler can't drop a render whose picture nobody
        // reads.
        benchmark::DoNotOptimize(image.rgb.data());
    }
}
BENCHMARK(BM_RenderCheckScene)->Unit(benchmark::kMillisecond);

}  // namespace
