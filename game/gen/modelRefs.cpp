// Model references held by components: a copy adds one, destruction gives it
// back, as the registry's freeModel does; the registry sweeps models nothing
// holds. Counted atomically, so copies need not reach the registry itself.
#include "gen/gameobjCopyOps.h"
#include "pcloudRender.h"

void rigid_model_add_ref(PCloudModel* model) {
  if (model) model->addRef();
}
void spline_model_add_ref(PCloudModel* model) { rigid_model_add_ref(model); }

void rigid_model_release(PCloudModel*& model) {
  if (model) model->release();
  model = nullptr;
}
void spline_model_release(PCloudModel*& model) { rigid_model_release(model); }
