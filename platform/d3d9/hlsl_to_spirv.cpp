// glslang set-up for Direct3D 9 shaders: DX9 compatibility mode (sampler2D and
// tex2D, the old semantics), HLSL packing rules so that register(cN) becomes
// offset 16 N of the one constant block, register-driven bindings, and the
// hlsl_functionality1 extension so the semantics survive into SPIR-V, where the
// GLSL back end maps them to locations.
#include "hlsl_to_spirv.h"

#include <glslang/Public/ResourceLimits.h>
#include <glslang/Public/ShaderLang.h>
#include <glslang/SPIRV/GlslangToSpv.h>

#include <cstdio>
#include <memory>
#include <mutex>

namespace {

// glslang's process-wide tables are built once and kept until exit.
void init_glslang_once() {
  // Shaders may be compiled on several threads; call_once makes the others wait until the first
  // has finished the set-up.
  static std::once_flag once;
  std::call_once(once, [] { glslang::InitializeProcess(); });
}

// Keeps the slash, so a file name can be appended directly: "shaders/sky.hlsl" gives "shaders/". A
// null path or one without a slash gives an empty string, and includes are then opened relative to
// the working directory.
std::string folder_of(const char* path) {
  std::string p = path ? path : "";
  size_t slash = p.find_last_of('/');
  return slash == std::string::npos ? std::string() : p.substr(0, slash + 1);
}

bool read_whole_file(const std::string& path, std::string& out) {
  FILE* f = fopen(path.c_str(), "rb");
  if (!f) return false;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
  // fread returns 0 both at the end of the file and on an error; only ferror tells them apart.
  // After an error, out keeps what was read so far.
  bool ok = !ferror(f);
  fclose(f);
  return ok;
}

// Bridges glslang's include callbacks to an ID3DInclude, or to files next to the
// source for D3D_COMPILE_STANDARD_FILE_INCLUDE.
class IncludeBridge : public glslang::TShader::Includer {
 public:
  IncludeBridge(ID3DInclude* inc, const char* sourceName) : include(inc), folder(folder_of(sourceName)) {}

  // The including file's name and the depth are ignored, so nested includes are also looked up
  // from the folder of the main source.
  IncludeResult* includeLocal(const char* name, const char*, size_t) override { return open(D3D_INCLUDE_LOCAL, name); }
  IncludeResult* includeSystem(const char* name, const char*, size_t) override {
    return open(D3D_INCLUDE_SYSTEM, name);
  }
  void releaseInclude(IncludeResult* r) override {
    if (!r) return;
    // userData records who owns the text: the bridge itself when the ID3DInclude opened it and
    // must close it, null when openFile allocated it.
    if (r->userData) include->Close(r->headerData);
    else delete[] r->headerData;
    delete r;
  }

 private:
  IncludeResult* open(D3D_INCLUDE_TYPE type, const char* name) {
    // The constant is a marker, not an object, so it must be recognised before anything is called
    // through the pointer.
    if (include == D3D_COMPILE_STANDARD_FILE_INCLUDE) return openFile(name);
    const void* data = nullptr;
    UINT bytes = 0;
    // A null result tells glslang that the include was not found. Without an ID3DInclude, every
    // include ends here.
    if (!include || FAILED(include->Open(type, name, nullptr, &data, &bytes)) || !data) return nullptr;
    return new IncludeResult(name, static_cast<const char*>(data), bytes, this);
  }
  IncludeResult* openFile(const char* name) {
    std::string text;
    if (!read_whole_file(folder + name, text)) return nullptr;
    // The result only points to its text, and the local string is gone on return, so it gets a
    // heap copy that releaseInclude deletes. The terminating NUL is copied but not counted in the
    // length.
    char* copy = new char[text.size() + 1];
    memcpy(copy, text.c_str(), text.size() + 1);
    return new IncludeResult(name, copy, text.size(), nullptr);
  }

  ID3DInclude* include;
  std::string folder;
};

// Turns the macro list into source text placed ahead of the shader: {"LIGHTS", "4"} becomes
// "#define LIGHTS 4". The list ends at a null Name and may itself be null; a null Definition
// defines an empty macro.
std::string preamble_of(const D3D_SHADER_MACRO* defines) {
  std::string p;
  for (const D3D_SHADER_MACRO* d = defines; d && d->Name; ++d) {
    p += "#define ";
    p += d->Name;
    p += " ";
    p += d->Definition ? d->Definition : "";
    p += "\n";
  }
  return p;
}

const EShMessages hlsl_messages = EShMessages(EShMsgSpvRules | EShMsgVulkanRules | EShMsgReadHlsl | EShMsgHlslOffsets |
                                              EShMsgHlslDX9Compatible | EShMsgHlslLegalization);

void configure(glslang::TShader& shader, const HlslSource& src, EShLanguage stage) {
  // The first call names the entry point in the SPIR-V, the second the function to look for in the
  // HLSL; both use the same name.
  shader.setEntryPoint(src.entry);
  shader.setSourceEntryPoint(src.entry);
  shader.setEnvInput(glslang::EShSourceHlsl, stage, glslang::EShClientVulkan, 100);
  shader.setEnvClient(glslang::EShClientVulkan, glslang::EShTargetVulkan_1_0);
  shader.setEnvTarget(glslang::EShTargetSpv, glslang::EShTargetSpv_1_0);
  shader.setEnvTargetHlslFunctionality1();
  shader.setHlslIoMapping(true);
  // These two only request automatic locations and bindings; they are handed out by mapIO after
  // linking.
  shader.setAutoMapLocations(true);
  shader.setAutoMapBindings(true);
}

}  // namespace

bool hlsl_to_spirv(const HlslSource& src, std::vector<uint32_t>& spirv, std::string& log) {
  init_glslang_once();
  EShLanguage stage = src.pixel ? EShLangFragment : EShLangVertex;
  glslang::TShader shader(stage);
  const char* texts[1] = {src.text};
  // With the length given, the source text needs no terminating NUL.
  const int lengths[1] = {int(src.size)};
  const char* names[1] = {src.name ? src.name : "shader"};
  shader.setStringsWithLengthsAndNames(texts, lengths, names, 1);
  // setPreamble keeps the pointer rather than the text, so this string has to live until parse has
  // run.
  std::string preamble = preamble_of(src.defines);
  shader.setPreamble(preamble.c_str());
  configure(shader, src, stage);
  IncludeBridge includer(src.include, src.name);
  bool ok = shader.parse(GetDefaultResources(), 100, false, hlsl_messages, includer);
  // Appended on success as well, so that warnings reach the caller.
  log += shader.getInfoLog();
  if (!ok) return false;
  // Declared after the shader so that it is destroyed first, as glslang requires of a program and
  // its shaders.
  glslang::TProgram program;
  program.addShader(&shader);
  // mapIO works on the linked program, so it runs only if link succeeded.
  ok = program.link(hlsl_messages) && program.mapIO();
  log += program.getInfoLog();
  if (!ok) return false;
  glslang::SpvOptions options;
  options.disableOptimizer = false;  // HLSL needs legalisation (samplers passed to functions, ...)
  spv::SpvBuildLogger logger;
  glslang::GlslangToSpv(*program.getIntermediate(stage), spirv, &logger, &options);
  log += logger.getAllMessages();
  return !spirv.empty();
}
