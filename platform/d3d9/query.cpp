// Queries: events are GL fence syncs, occlusion queries GL sample counts.
#include "device_state.h"
#include "gl.h"

HRESULT IDirect3DDevice9Ex::CreateQuery(D3DQUERYTYPE type, IDirect3DQuery9** out) {
  // Tested before out, so that a support check with a null out gets its answer too.
  if (type != D3DQUERYTYPE_EVENT && type != D3DQUERYTYPE_OCCLUSION) return D3DERR_NOTAVAILABLE;
  if (!out) return D3D_OK;  // a support check
  IDirect3DQuery9* q = new IDirect3DQuery9;
  q->device = this;
  q->type = type;
  // Only occlusion queries need a GL object from the start; an event gets its fence in Issue.
  if (type == D3DQUERYTYPE_OCCLUSION) glCreateQueries(GL_SAMPLES_PASSED, 1, &q->glQuery);
  *out = q;
  return D3D_OK;
}

IDirect3DQuery9::~IDirect3DQuery9() {
  if (fence) glDeleteSync(static_cast<GLsync>(fence));
  // A count still running is ended first, which frees the GL_SAMPLES_PASSED target for the next
  // query.
  if (begun) glEndQuery(GL_SAMPLES_PASSED);
  if (glQuery) glDeleteQueries(1, &glQuery);
}

DWORD IDirect3DQuery9::GetDataSize() { return type == D3DQUERYTYPE_EVENT ? sizeof(BOOL) : sizeof(DWORD); }

HRESULT IDirect3DQuery9::Issue(DWORD flags) {
  if (type == D3DQUERYTYPE_EVENT) {
    if (flags != D3DISSUE_END) return D3DERR_INVALIDCALL;
    // Each new end replaces the fence, so GetData answers for the latest Issue.
    if (fence) glDeleteSync(static_cast<GLsync>(fence));
    fence = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    return D3D_OK;
  }
  // Begin and end must alternate; a second begin, or an end without a begin, fails and leaves the
  // query as it was.
  if (flags == D3DISSUE_BEGIN && !begun) glBeginQuery(GL_SAMPLES_PASSED, glQuery);
  else if (flags == D3DISSUE_END && begun) glEndQuery(GL_SAMPLES_PASSED);
  else return D3DERR_INVALIDCALL;
  begun = flags == D3DISSUE_BEGIN;
  return D3D_OK;
}

static HRESULT event_data(IDirect3DQuery9& q, void* data, DWORD size, DWORD flags) {
  if (q.fence) {
    // The timeout of 0 makes this a poll. An event that was never issued has no fence and reports
    // completion at once.
    GLenum r = glClientWaitSync(static_cast<GLsync>(q.fence), (flags & D3DGETDATA_FLUSH) ? GL_SYNC_FLUSH_COMMANDS_BIT : 0, 0);
    if (r == GL_TIMEOUT_EXPIRED) return S_FALSE;
  }
  if (data && size >= sizeof(BOOL)) *static_cast<BOOL*>(data) = TRUE;
  return S_OK;
}

HRESULT IDirect3DQuery9::GetData(void* data, DWORD size, DWORD flags) {
  if (data && size == 0) return D3DERR_INVALIDCALL;
  if (type == D3DQUERYTYPE_EVENT) return event_data(*this, data, size, flags);
  if (begun) return D3DERR_INVALIDCALL;
  GLuint available = 0;
  // Pushes the commands to the GPU, so that a caller polling in a loop does not wait for work
  // never submitted.
  if (flags & D3DGETDATA_FLUSH) glFlush();
  glGetQueryObjectuiv(glQuery, GL_QUERY_RESULT_AVAILABLE, &available);
  // Asking for the result before it is available would block, so the caller gets S_FALSE and tries
  // again.
  if (!available) return S_FALSE;
  GLuint samples = 0;
  glGetQueryObjectuiv(glQuery, GL_QUERY_RESULT, &samples);
  if (data && size >= sizeof(DWORD)) *static_cast<DWORD*>(data) = samples;
  return S_OK;
}
