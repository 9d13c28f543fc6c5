// The merger through the display driver: on a file-backed framebuffer of a
// fresh panel root, each shown page holds the whole picture of the layers.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Platforms/K10/lcd_drv.h"
#include "Platforms/host/host.h"
#include "support/files.h"
#include "test/graphics/layers_fixture.h"

namespace {

std::vector<U8> ReadFile(const std::string &path) {
  return paneltest::ReadBytes(path);
}

// The body runs in a child process (host mode and the driver's state stay
// there). Returns the exit status: 0 when all pages matched, 77 when host
// mode had already been settled without a root in this process.
int ShowFramesOnFileFramebuffer() {
  // The source tree: from the test environment, else from this file's path.
  std::string src;
  if (const char *env = std::getenv("PANEL_SOURCE_DIR")) {
    src = env;
  } else {
    const std::string self = __FILE__;
    const std::string tail = "/test/graphics/layers_display_test.cpp";
    if (self.size() <= tail.size() || self.compare(self.size() - tail.size(), tail.size(), tail) != 0) return 10;
    src = self.substr(0, self.size() - tail.size());
  }
  char dir[] = "/tmp/layers_display_XXXXXX";
  if (mkdtemp(dir) == nullptr) return 11;
  const std::string root = std::string(dir) + "/root";
  const std::string cmd = "'" + src + "/scripts/mkroot' --product 0 '" + root + "' >/dev/null";
  if (std::system(cmd.c_str()) != 0) return 12;
  setenv("PANEL_ROOT", root.c_str(), 1);
  if (host_root() != root) return 77;   // host mode was settled before this test
  lcd_init();
  if (gScreenWidth != 320 || gScreenHeight != 240) return 13;
  LayersResetForTest();
  vLcdBlankerEx(BLACK, 0xFFFF);
  const S32 w = gScreenWidth, h = gScreenHeight;
  int status = 0;
  for (int frame = 0; frame < 7 && status == 0; ++frame) {
    // Something different each frame on both layers, and the button bar.
    const S32 x0 = 20 * frame, y0 = 15 * frame;
    for (S32 y = y0; y < y0 + 30; ++y) LayerPutSpan(LAYER1, x0, x0 + 50, y, (U16)(0x1000 * (frame + 1)), 100);
    DirtyRectAdd(x0, y0, x0 + 50, y0 + 29);
    for (S32 y = y0 + 10; y < y0 + 20; ++y) LayerPutSpan(LAYER2, x0 + 5, x0 + 100, y, RED, 50);
    DirtyRectAdd(x0 + 5, y0 + 10, x0 + 100, y0 + 19);
    for (S32 y = h; y < h + 20; ++y) LayerPutSpan(LAYER2, 0, w - 1, y, (U16)(BLUE + frame), 100);
    SetButtonOverlayHeight(frame % 2 == 0 ? 20 : 8);
    const U32 overlay = GetButtonOverlayHeight();
    merge_layers();
    // The shown page is the one at the panned offset.
    std::ifstream pan(root + "/dev/fb0.pan");
    U32 yoffset = 0xFFFFFFFFu;
    pan >> yoffset;
    if (yoffset % (U32)h != 0 || yoffset / (U32)h != (U32)(frame % 3)) {
      std::fprintf(stderr, "frame %d: pan offset %u\n", frame, yoffset);
      status = 20;
      break;
    }
    const std::vector<U8> fb = ReadFile(root + "/dev/fb0");
    if (fb.size() != (size_t)w * (size_t)h * 2 * 3) {
      status = 21;
      break;
    }
    const size_t base = (size_t)yoffset * (size_t)w * 2;
    for (S32 y = 0; y < h && status == 0; ++y) {
      for (S32 x = 0; x < w; ++x) {
        const S32 frontRow = y >= h - (S32)overlay ? h + (y - (h - (S32)overlay)) : y;
        const U16 front = L2(x, frontRow);
        const U16 want = front == 0xFFFF ? L1(x, y) : front;
        const size_t at = base + ((size_t)y * (size_t)w + (size_t)x) * 2;
        const U16 got = (U16)(fb[at] | (fb[at + 1] << 8));   // little-endian
        if (got != want) {
          std::fprintf(stderr, "frame %d pixel (%d,%d): %04x, want %04x\n", frame, x, y, got, want);
          status = 22;
          break;
        }
      }
    }
  }
  lcd_deinit();
  std::system((std::string("rm -rf '") + dir + "'").c_str());
  return status;
}

TEST(LayersDisplayTest, EveryShownPageHoldsTheWholePicture) {
  std::fflush(nullptr);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) std::_Exit(ShowFramesOnFileFramebuffer());
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status)) << "child ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  if (WEXITSTATUS(status) == 77) {
    GTEST_SKIP() << "host mode was settled earlier in this process; this test runs in a process of its own "
                    "(as CTest runs it)";
  }
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
