// The GL context on each EGL platform this machine offers (Mesa lists its
// software rasteriser on the device platform), in the orders a caller gives:
// the first that works is made, and the log names where and the renderer.
#include "glContext.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gl.h"
#include "render_fixture.h"

namespace {

const char* const SOFTWARE_DEVICE = "OpenGL on the EGL device platform's software device 0 (";
const char* const SURFACELESS = "OpenGL on Mesa's surfaceless EGL platform (";

std::string gl_string(GLenum name) {
  const GLubyte* s = glGetString(name);
  return s ? reinterpret_cast<const char*>(s) : "";
}

// A context that the layer could draw with: current, 4.5 core or later.
void expect_usable_context() {
  EXPECT_TRUE(gl_context_current());
  GLint major = 0, minor = 0, profile = 0;
  glGetIntegerv(GL_MAJOR_VERSION, &major);
  glGetIntegerv(GL_MINOR_VERSION, &minor);
  glGetIntegerv(GL_CONTEXT_PROFILE_MASK, &profile);
  EXPECT_GE(major * 10 + minor, 45);
  EXPECT_TRUE(profile & GL_CONTEXT_CORE_PROFILE_BIT);
}

TEST(GlContext, EachPlatformOfferedHereGivesAContextAndTheFirstThatWorksIsTaken) {
  const struct {
    const char* what;
    std::vector<GlPlatform> tried;
    const char* madeOn;  // the start of the log's line naming the context's platform and device
  } cases[] = {
      {"the device platform's software device", {GlPlatform::softwareDevice}, SOFTWARE_DEVICE},
      {"the surfaceless platform", {GlPlatform::surfaceless}, SURFACELESS},
      {"the surfaceless platform first", {GlPlatform::surfaceless, GlPlatform::softwareDevice}, SURFACELESS},
      {"the software device first", {GlPlatform::softwareDevice, GlPlatform::surfaceless}, SOFTWARE_DEVICE},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    testing::internal::CaptureStdout();
    GlContext* context = make_gl_context(c.tried);
    std::string log = testing::internal::GetCapturedStdout();
    ASSERT_NE(context, nullptr) << log;
    expect_usable_context();
    const std::string renderer = gl_string(GL_RENDERER);
    EXPECT_FALSE(renderer.empty());
    EXPECT_NE(log.find(c.madeOn), std::string::npos) << log;
    EXPECT_NE(log.find("), renderer " + renderer + "\n"), std::string::npos) << log;
    delete_gl_context(context);
    EXPECT_FALSE(gl_context_current());
  }
}

// A graphics card is used where the device platform lists one; on a machine
// without one, as the ones the tests run on, the log says so.
TEST(GlContext, AHardwareDeviceIsTakenWhereOneIsListedElseTheLogSaysNoneIs) {
  testing::internal::CaptureStdout();
  const GlPlatform hardware[] = {GlPlatform::hardwareDevice};
  GlContext* context = make_gl_context(hardware);
  std::string log = testing::internal::GetCapturedStdout();
  if (log.find("the EGL device platform lists no hardware device") != std::string::npos) {
    EXPECT_EQ(context, nullptr);
    return;
  }
  ASSERT_NE(context, nullptr) << log;
  expect_usable_context();
  EXPECT_NE(log.find("OpenGL on the EGL device platform's hardware device "), std::string::npos) << log;
  delete_gl_context(context);
}

// The device looks for a graphics card first; this machine has none, and the
// device platform's software device comes before the surfaceless platform.
class DeviceContext : public RenderTest {
 protected:
  void SetUp() override {
    testing::internal::CaptureStdout();
    RenderTest::SetUp();
    log = testing::internal::GetCapturedStdout();
  }
  std::string log;
};

TEST_F(DeviceContext, TheDeviceTriesAGraphicsCardThenTheSoftwareDevice) {
  const std::string tried = "EGL device platform's hardware device";
  const std::string none = "the EGL device platform lists no hardware device";
  const bool noCard = log.find(none) != std::string::npos;
  EXPECT_NE(log.find(noCard ? SOFTWARE_DEVICE : "OpenGL on the " + tried), std::string::npos) << log;
  EXPECT_LT(log.find(noCard ? none : tried), log.find("OpenGL on")) << log;
}

}  // namespace
