// The renderer base: set-up from a mesh, the instanced draw through the shared
// writer, and the last-bound caches that skip repeated state changes.
#include "instRender.h"

#include "appSettings.h"
#include "d3d_render.h"
#include "d3d_shaders.h"
#include "dynVB.h"
#include "instLodParams.h"
#include "instRenderCache.h"
#include "mesh.h"
#include "misc/qy_fatal.h"
#include "textures.h"

// Selects the shader in render and the scale in calc_lod_scale_from_point, so it must hold the
// pass's value while levels are chosen as well as while instances are drawn.
bool InstRender::renderShadow = false;
InstBindCache inst_bind_cache;

namespace {

enum : uint8_t { FLOAT3 = 3, FLOAT4 = 4, COLOUR = 5, SHORT2 = 6, SHORT4 = 7 };
enum : uint8_t { POSITION = 0, NORMAL = 1, COLOR = 2, TEXCOORD = 3 };

// The simple instance layout plus a second colour at byte 52, making 56 bytes.
const VDeclElem morph_instance_elems[] = {
    {0, 1, FLOAT3, POSITION, 11},  {12, 1, FLOAT3, POSITION, 12}, {24, 1, FLOAT3, POSITION, 13},
    {36, 1, FLOAT3, POSITION, 10}, {48, 1, COLOUR, COLOR, 10},    {52, 1, COLOUR, POSITION, 15},
};
const VDeclElem building_instance_elems[] = {
    {0, 1, SHORT2, POSITION, 10}, {4, 1, COLOUR, POSITION, 12}, {8, 1, SHORT4, TEXCOORD, 10}, {16, 1, SHORT4, TEXCOORD, 11}};

// Takes the count from the array's own type, so adding an element to a list needs no second edit.
template <int N>
const VDeclElem* format_of(const VDeclElem (&elems)[N], int& count) {
  count = N;
  return elems;
}

}  // namespace

// Ends at byte 52, the size of PCloudRigidInstance, and the spline list below at 72, that of
// PCloudSplineInstance. Neither list has an end marker; whoever joins it to a mesh's elements adds
// one.
const VDeclElem simple_instance_elems[5] = {
    {0, 1, FLOAT3, POSITION, 11}, {12, 1, FLOAT3, POSITION, 12}, {24, 1, FLOAT3, POSITION, 13},
    {36, 1, FLOAT3, POSITION, 10}, {48, 1, COLOUR, COLOR, 10}};
const VDeclElem spline_instance_elems[8] = {
    {0, 1, FLOAT3, POSITION, 10}, {12, 1, FLOAT3, POSITION, 11}, {24, 1, FLOAT4, POSITION, 12},
    {40, 1, FLOAT4, POSITION, 13}, {56, 1, COLOUR, NORMAL, 10},  {60, 1, COLOUR, NORMAL, 11},
    {64, 1, COLOUR, COLOR, 10},    {68, 1, COLOUR, COLOR, 11}};

const VDeclElem* SimpleInstRender::getInstanceFormat(int& count) const { return format_of(simple_instance_elems, count); }
const VDeclElem* MorphInstRender::getInstanceFormat(int& count) const { return format_of(morph_instance_elems, count); }
const VDeclElem* SplineInstRender::getInstanceFormat(int& count) const { return format_of(spline_instance_elems, count); }
const VDeclElem* BuildingInstRender::getInstanceFormat(int& count) const {
  return format_of(building_instance_elems, count);
}

InstRender::InstRender() : instances(&inst_lod_params.pool) {}

InstRender::~InstRender() { close(); }

// Expects a new or closed renderer, because the handles are overwritten. The instance format comes
// from the derived class, so the base constructor cannot do this work. The mesh is handed over:
// close() frees it.
void InstRender::init(Mesh* m) {
  mesh = m;
  int inum = 0;
  const VDeclElem* inst = getInstanceFormat(inum);
  // Strictly less, which leaves one slot for the end marker written after both lists.
  ASSERT(mesh->vsd.size()+inum<MAX_VDECL_LEN);
  VDeclElem elems[MAX_VDECL_LEN];
  int n = 0;
  for (const VDeclElem& e : mesh->vsd) elems[n++] = e;
  for (int i = 0; i < inum; i++) elems[n++] = inst[i];
  elems[n] = {0, 255, 0, 0, 0};
  vdecl = get_vdecl(elems);
  TempString<300> file;
  // At quality 1 a mesh shader "uber.sh" becomes "dr_uber.sh"; otherwise the name is used as it
  // is. The shadow variant is the same file with SHADOW defined.
  sformat(file.buf, "%s%s", gfx_quality == 1 ? "dr_" : "", mesh->shader.ptr());
  shader = create_shader(file, nullptr);
  shadowShader = create_shader(file, "SHADOW\0 1\0");
  // Only the first texture is used. A mesh with none leaves `texture` null, and render then skips
  // the bind.
  if (!mesh->textures.empty()) {
    TempString<300> tex;
    sformat(tex.buf, "%s.dds", mesh->textures[0].ptr());
    texture = get_texture(tex, true);
  }
}

void InstRender::init(const char* file) { init(get_mesh(file, true)); }

void InstRender::close() {
  if (texture) free_texture(texture);
  if (shader) destroy_shader(shader);
  if (shadowShader) destroy_shader(shadowShader);
  if (mesh) free_mesh(mesh);
  // Nulling the handles lets the destructor call close() again after an explicit one.
  texture = nullptr, shader = shadowShader = nullptr, mesh = nullptr, vdecl = nullptr;
  instances.clear();
}

// With `clear` false the queued instances stay for another draw.
void InstRender::render(bool clear) {
  if (!instances.first) return;
  inst_bind_cache.bindDecl(vdecl);
  inst_bind_cache.bindShader(renderShadow ? shadowShader : shader);
  if (texture) inst_bind_cache.bindTexture(texture);
  set_ibuf(mesh->ib);
  set_vbuf(0, mesh->vb, 0, mesh->stride);
  int size = getInstanceSize();
  // Vertices go in the high 16 bits and triangles in the low: 24 and 12 give 1572876. A mesh with
  // 65536 triangles or more would spill into the vertex count.
  common_vb_writer.start(dyn_vb_draw_instanced, mesh->numVertices * 65536 + mesh->numTriangles, 1, size);
  write_chain_records(instances.first, size);
  common_vb_writer.flush(true);
  if (clear) instances.clear();
}

// Copies whole records from each block into the shared writer, splitting where its buffer fills.
// With room for 100 records and 90 already written, a block of 30 goes in as 10, a flush, then 20.
// The caller starts the writer with the same record size and does the last flush itself.
void write_chain_records(const ChainBlock* first, int recordSize) {
  DynVBWriter& w = common_vb_writer;
  int perBuffer = w.vbSize / recordSize;
  for (const ChainBlock* b = first; b; b = b->next) {
    int records = int(b->used) / recordSize;
    const uint8_t* src = reinterpret_cast<const uint8_t*>(b->data);
    while (records > 0) {
      if (w.count >= perBuffer) w.flush(false);
      int k = perBuffer - w.count < records ? perBuffer - w.count : records;
      memcpy(w.reserve(k * recordSize), src, size_t(k) * recordSize);
      w.commit(k * recordSize, k);
      src += size_t(k) * recordSize;
      records -= k;
    }
  }
}

// Forgets what was last bound, since other drawing may have changed the device state and a stale
// entry would skip a bind that is needed.
void start_inst_render() { inst_bind_cache = InstBindCache(); }

// Ordinary draws after this would otherwise still run with the instancing set up for the last
// mesh.
void end_inst_render() { set_instancing(0); }
