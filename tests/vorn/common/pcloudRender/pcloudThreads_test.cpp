#include <atomic>
#include <thread>

#include "pcloudRender_fixture.h"

namespace {

using PCloudThreads = PCloudRenderTest;

// A generator task republishing a cloud and requesting and releasing models
// while the main thread draws and sweeps: the models end built from the last
// cloud published, and the sanitizer builds see no race.
TEST_F(PCloudThreads, WorkerRepublishesWhileMainThreadRendersAndSweeps) {
  PointCloud* first = make_spread_cloud(10);
  set_pcloud("shared", first);
  delete first;
  PCloudModel* m = pcloud_rigid.getModel("shared");
  std::atomic<bool> done{false};
  const int rounds = 60;
  std::thread worker([&] {
    for (int r = 1; r <= rounds; r++) {
      PointCloud* c = make_spread_cloud(10 + r);
      set_pcloud("shared", c);
      delete c;
      PCloudModel* w = pcloud_rigid.getModel(r % 2 ? "shared" : "worker only");
      pcloud_rigid.freeModel(w);
    }
    done = true;
  });
  int frames = 0;
  while (!done || frames < 3) {
    if (PCloudLod* lod = m->getLod(1)) memset(lod->instancers[0]->instances.alloc(52), 0, 52);
    pcloud_rigid.render(true);
    set_instancing(0);
    pcloud_rigid.sweepReleasedModels();
    frames++;
  }
  worker.join();
  pcloud_rigid.render(true);
  ASSERT_FALSE(m->lods.empty());
  EXPECT_EQ(m->cloud->numPoints, 10 + rounds);
  EXPECT_EQ(m->lods[0]->instancers[0]->numPoints, 10 + rounds);
  EXPECT_EQ(m->refCount, 1);
  pcloud_rigid.freeModel(m);
  pcloud_rigid.sweepReleasedModels();
  EXPECT_TRUE(pcloud_rigid.models.empty());
}

}  // namespace
