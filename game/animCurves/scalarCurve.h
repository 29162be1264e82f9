// Animation curves: a float-to-float function made of cubic segments between
// knots, found by (file name, curve name). Files are loaded on first use and
// live, like their curves, until free_all_anim_curves at shutdown, so a curve
// pointer stays valid for the whole run. Nothing here is locked: curves change
// only on the thread that loads or edits them, and evaluation only reads.
#pragma once

#include <cstdint>

#include "cont/qy_dynArray.h"
#include "cont/qy_genSlice.h"
#include "cont/qy_string.h"
#include "ecs/qy_componentAlloc.h"
#include "squirrel/sqbind_object.h"
#include "squirrel/sqbind_tags.h"

struct CurveFile;

// Out-of-range modes: every mode but OOB_REPEAT holds the end values.
enum : int { OOB_DEFAULT = 0, OOB_CONST = 1, OOB_REPEAT = 2 };

class ScalarCurve : public EngineHeapAlloc {
 public:
  // One knot and the cubic that leaves it; the same 24 bytes in memory and in
  // the file. The last segment only supplies the end knot (x0 and d).
  struct Segment {
    float x0;
    float a, b, c, d;  // ((a t + b) t + c) t + d over t in [0, 1]
    uint32_t flags;    // the editor's handle types of the knot's two handles
  };

  DynArray<Segment> segments;  // knots at increasing x0
  String name;
  CurveFile* file;             // the owning file
  uint32_t color = 0xffffffffu;
  uint8_t oob = OOB_CONST;
  bool changed = false;        // set by the editor, cleared by load and save

  ScalarCurve(const char* curveName, CurveFile* owner) : name(curveName), file(owner) {}
  ScalarCurve(const ScalarCurve&) = delete;
  ScalarCurve& operator=(const ScalarCurve&) = delete;

  // mode 0 takes the curve's own oob.
  float eval(float x, int mode) const;
  float start() const;
  float end() const;
  float length() const;
  const char* getName() const;
  const char* getFileName() const;

  // A cloned script instance refers to the same curve.
  static SQInteger _cloned(SQVM* vm);
  static void bind(SQVM* vm);
};

struct CurveFile : EngineHeapAlloc {
  DynArray<ScalarCurve*> curves;  // owned, in file order
  String fileName;                // a virtual path such as "anim/unnamed.anim"
  bool changed = false;

  explicit CurveFile(const char* name) : fileName(name) {}
  CurveFile(const CurveFile&) = delete;
  CurveFile& operator=(const CurveFile&) = delete;
  ~CurveFile();

  // Curves of the file that are already here keep their identity.
  bool load();
  bool save();
  ScalarCurve* findCurve(const char* curveName) const;
  ScalarCurve* addCurve(const char* curveName);
  bool isModified() const;
};

static constexpr uint32_t CURVES_FILE_VERSION = 0x18052000u;

// Every loaded or created file, owned, in order of creation.
extern DynArray<CurveFile*> curve_files;

// Never null: the file and the curve are created when absent (the file found
// in any letter case, the curve by its exact name).
ScalarCurve* get_scalar_curve(const char* fileName, const char* curveName);
CurveFile* find_curve_file(const char* fileName);
CurveFile* new_curve_file();
GenSlice<CurveFile*> get_curve_files();
// Loads the curve files (".anim") of a folder of the virtual file system that
// are not loaded yet, so that the curve editor lists files nothing has used.
void load_curve_folder(const char* folder);
bool save_curve_file(const char* fileName);
void free_all_anim_curves();
// A cubic Hermite curve through the (x, y, slope) triples of a script array.
ScalarCurve* create_smooth_curve(const char* fileName, const char* curveName, sqbind::SqObject points);

SQBIND_CLASS(ScalarCurve, "ScalarCurve", NativeOwned);
