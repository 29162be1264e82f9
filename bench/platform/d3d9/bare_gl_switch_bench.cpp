// The floor under the frame driver's own time: the same five target switches
// it makes at high quality, in bare GL 4.5 without the Direct3D layer, each
// followed by what the driver does there (a clear of colour, depth and
// stencil; a colour clear of a target sharing that depth; three full-target
// quads, each sampling the target the quad before drew). At 1280 x 720.
//
// "own_us" is the calling thread's CPU time for the five per frame, and
// "own_wall_us" their wall time (the difference is time blocked). "Idle"
// starts each frame on a drained rasterizer; "Busy" queues a heavy
// full-target pass first (its own submission not counted), as the world's
// geometry is queued when the driver switches in a real frame. Two controls:
// "OneTarget" makes the same calls into a single target, and "Unsampled"
// switches as the frame does but its quads sample a texture nothing draws to.
#include <benchmark/benchmark.h>

#include <SDL2/SDL.h>
#include <time.h>

#include <cstdlib>

#include "gl.h"

namespace {

constexpr int kWidth = 1280, kHeight = 720, kTargets = 5;  // the last is never drawn to

enum class Mode { OneTarget, Switching, Unsampled };

const char vertex_src[] = R"(#version 450
layout(location = 0) in vec2 pos;
out vec2 uv;
void main() { uv = pos * 0.5 + 0.5; gl_Position = vec4(pos, 0, 1); })";

const char quad_src[] = R"(#version 450
in vec2 uv;
layout(binding = 0) uniform sampler2D src;
out vec4 colour;
void main() { colour = texture(src, uv) * 0.5 + vec4(0.25, 0.125, 0.0625, 0.5); })";

// Enough arithmetic per pixel that the rasterizer is still busy with it
// when the five switches come.
const char heavy_src[] = R"(#version 450
in vec2 uv;
out vec4 colour;
void main() {
  vec3 c = vec3(uv, 0.5);
  for (int i = 0; i < 48; i++) c = fract(exp(c * 1.7) + sin(c.zxy));
  colour = vec4(c, 1);
})";

double clock_us(clockid_t clock) {
  timespec t;
  clock_gettime(clock, &t);
  return double(t.tv_sec) * 1e6 + double(t.tv_nsec) * 1e-3;
}

GLuint make_program(const char* fragment) {
  GLuint p = glCreateProgram();
  for (auto [type, src] : {std::pair{GL_VERTEX_SHADER, vertex_src}, std::pair{GL_FRAGMENT_SHADER, fragment}}) {
    GLuint s = glCreateShader(type);
    glShaderSource(s, 1, &src, nullptr);
    glCompileShader(s);
    glAttachShader(p, s);
    glDeleteShader(s);
  }
  glLinkProgram(p);
  GLint ok = 0;
  glGetProgramiv(p, GL_LINK_STATUS, &ok);
  return ok ? p : 0;
}

struct Floor {
  SDL_Window* window = nullptr;
  SDL_GLContext context = nullptr;
  GLuint colour[kTargets] = {}, depth = 0, fbo[kTargets] = {}, vao = 0, vbo = 0, quad = 0, heavy = 0;

  bool open();
  void close();
  double wall = 0;  // microseconds of the five, summed over the frames

  double frame(Mode mode, bool busy);
};

bool Floor::open() {
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 4);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 5);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  window = SDL_CreateWindow("floor", 0, 0, kWidth, kHeight, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
  if (!window || !(context = SDL_GL_CreateContext(window))) return false;
  glCreateTextures(GL_TEXTURE_2D, kTargets, colour);
  glCreateTextures(GL_TEXTURE_2D, 1, &depth);
  glTextureStorage2D(depth, 1, GL_DEPTH24_STENCIL8, kWidth, kHeight);
  glCreateFramebuffers(kTargets, fbo);
  for (int i = 0; i < kTargets; ++i) {
    glTextureStorage2D(colour[i], 1, GL_RGBA8, kWidth, kHeight);
    glTextureParameteri(colour[i], GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTextureParameteri(colour[i], GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glNamedFramebufferTexture(fbo[i], GL_COLOR_ATTACHMENT0, colour[i], 0);
    if (i < 2) glNamedFramebufferTexture(fbo[i], GL_DEPTH_STENCIL_ATTACHMENT, depth, 0);
  }
  static const float corners[] = {-1, -1, -1, 1, 1, -1, 1, 1};
  glCreateBuffers(1, &vbo);
  glNamedBufferStorage(vbo, sizeof corners, corners, 0);
  glCreateVertexArrays(1, &vao);
  glVertexArrayVertexBuffer(vao, 0, vbo, 0, 8);
  glVertexArrayAttribFormat(vao, 0, 2, GL_FLOAT, GL_FALSE, 0);
  glVertexArrayAttribBinding(vao, 0, 0);
  glEnableVertexArrayAttrib(vao, 0);
  glBindVertexArray(vao);
  glViewport(0, 0, kWidth, kHeight);
  quad = make_program(quad_src);
  heavy = make_program(heavy_src);
  return quad && heavy;
}

void Floor::close() {
  if (context) {
    glDeleteFramebuffers(kTargets, fbo);
    glDeleteTextures(kTargets, colour);
    glDeleteTextures(1, &depth);
    glDeleteBuffers(1, &vbo);
    glDeleteVertexArrays(1, &vao);
    glDeleteProgram(quad);
    glDeleteProgram(heavy);
    SDL_GL_DeleteContext(context);
  }
  if (window) SDL_DestroyWindow(window);
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

double Floor::frame(Mode mode, bool busy) {
  bool switching = mode != Mode::OneTarget;
  auto target = [&](int i) { glBindFramebuffer(GL_DRAW_FRAMEBUFFER, fbo[switching ? i : 0]); };
  const float white[4] = {1, 1, 1, 0};
  if (busy) {
    target(3);
    glUseProgram(heavy);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
  }
  double start = clock_us(CLOCK_THREAD_CPUTIME_ID), startWall = clock_us(CLOCK_MONOTONIC);
  target(0);
  glClearNamedFramebufferfv(fbo[0], GL_COLOR, 0, white);
  glClearNamedFramebufferfi(fbo[0], GL_DEPTH_STENCIL, 0, 1.0f, 0);
  target(1);
  glClearNamedFramebufferfv(fbo[switching ? 1 : 0], GL_COLOR, 0, white);
  glUseProgram(quad);
  for (int pass = 0; pass < 3; ++pass) {
    int to = 2 + pass % 2;
    int from = mode == Mode::Switching ? (to == 2 ? 3 : 2) : mode == Mode::Unsampled ? 4 : 1;
    glBindTextureUnit(0, colour[from]);
    target(to);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
  }
  double own = clock_us(CLOCK_THREAD_CPUTIME_ID) - start;
  wall += clock_us(CLOCK_MONOTONIC) - startWall;
  glFinish();
  return own;
}

void run(benchmark::State& state, Mode mode, bool busy) {
  Floor f;
  if (!f.open()) {
    state.SkipWithError("no GL 4.5 context");
    f.close();
    return;
  }
  double own = 0;
  for (auto _ : state) own += f.frame(mode, busy);
  state.counters["own_us"] = own / double(state.iterations());
  state.counters["own_wall_us"] = f.wall / double(state.iterations());
  f.close();
}

void BM_FiveSwitchesIdle(benchmark::State& s) { run(s, Mode::Switching, false); }
void BM_FiveSwitchesBusy(benchmark::State& s) { run(s, Mode::Switching, true); }
void BM_UnsampledIdle(benchmark::State& s) { run(s, Mode::Unsampled, false); }
void BM_UnsampledBusy(benchmark::State& s) { run(s, Mode::Unsampled, true); }
void BM_OneTargetIdle(benchmark::State& s) { run(s, Mode::OneTarget, false); }
void BM_OneTargetBusy(benchmark::State& s) { run(s, Mode::OneTarget, true); }
BENCHMARK(BM_FiveSwitchesIdle)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_UnsampledIdle)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_OneTargetIdle)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_FiveSwitchesBusy)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_UnsampledBusy)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_OneTargetBusy)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
