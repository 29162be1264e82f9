// Save and load of a world-like graph of shared script values (10^3, 10^4 and
// 10^5 tables, arrays and script instances, each referring to two earlier
// ones, with vec4f values) in the script-data format, against save_data and
// load_data of a tree of the same shape without sharing (references become
// integers, vec4f values arrays of four floats), in the same run. Figures are
// values per second and MB/s, best of several repetitions in the calling
// thread's CPU time (the ratios also in wall time); the goals are the
// script-data save within 3x of the plain save per value and the load within 2x.
// Per value compares the same values on both sides: the plain format has no
// vec4f, so the tree holds each as an array of four floats, five values to its
// writer, and the goal's ratios count the graph's vec4f as those five too.
// A floor line times the same graph made straight through the VM's calls and
// released, the part of the load no reader of any format avoids.
#include <cstdio>
#include <cstring>

#include "bestSeconds.h"
#include "misc/qy_heap.h"
#include "misc/qy_memStreams.h"
#include "misc/qy_time.h"
#include "scriptData.h"
#include "sqio.h"
#include "squirrel/sqbind.h"
#include "squirrel/sqbind_vec4f.h"

namespace {

const char kScript[] = R"(
class Node {
  </ persistent = true /> a = null;
  </ persistent = true /> b = null;
  </ persistent = true /> v = null;
  </ persistent = true /> n = 0;
}
function make_graph(n) {
  local objs = array(n);
  for (local i = 0; i < n; i++) {
    objs[i] = i % 3 == 0 ? {id = i, v = vec4f(i, 1, 2, 3)} : i % 3 == 1 ? [i, vec4f(i)] : Node();
    local o = objs[i], a = objs[i / 2], b = objs[i / 3];
    switch (i % 3) {
      case 0: o.a <- a; o.b <- b; break;
      case 1: o.append(a); o.append(b); break;
      default: o.a = a; o.b = b; o.v = vec4f(i); o.n = i;
    }
  }
  return objs;
}
function make_tree(n) {
  local objs = array(n);
  for (local i = 0; i < n; i++) {
    local v = [i.tofloat(), 1.0, 2.0, 3.0];
    switch (i % 3) {
      case 0: objs[i] = {id = i, v = v, a = i / 2, b = i / 3}; break;
      case 1: objs[i] = [i, v, i / 2, i / 3]; break;
      default: objs[i] = {a = i / 2, b = i / 3, v = v, n = i};
    }
  }
  return objs;
}
// Every value a writer writes: containers, keys, members, elements, references;
// a vec4f as vec4Values (1, or 5 as the tree's array of four floats counts).
function count_values(v, seen, vec4Values) {
  local t = typeof v;
  if (t != "table" && t != "array" && t != "instance") return 1;
  if (v in seen) return 1;
  seen[v] <- true;
  if (v instanceof vec4f) return vec4Values;
  if (t == "instance") {
    local n = 2;  // the instance and its class name
    foreach (k in ["a", "b", "v", "n"]) n += 1 + count_values(v[k], seen, vec4Values);
    return n;
  }
  local n = 1;
  foreach (k, x in v) n += (t == "table" ? 1 : 0) + count_values(x, seen, vec4Values);
  return n;
}
)";

volatile int benchmark_sink;

sqbind::SqObject call(SQVM* vm, const char* fn, int n) {
  sq_pushroottable(vm);
  sq_pushstring(vm, fn, -1);
  sq_rawget(vm, -2);
  sq_pushroottable(vm);
  sq_pushinteger(vm, n);
  sq_call(vm, 2, SQTrue, SQTrue);
  sqbind::SqObject r(vm, -1);
  sq_pop(vm, 3);
  return r;
}

int count_values(SQVM* vm, const sqbind::SqObject& v, int vec4Values = 1) {
  sq_pushroottable(vm);
  sq_pushstring(vm, "count_values", -1);
  sq_rawget(vm, -2);
  sq_pushroottable(vm);
  sq_pushobject(vm, v.obj);
  sq_newtable(vm);
  sq_pushinteger(vm, vec4Values);
  sq_call(vm, 4, SQTrue, SQTrue);
  SQInteger n = 0;
  sq_getinteger(vm, -1, &n);
  sq_pop(vm, 3);
  return int(n);
}

struct Figures {
  double save, load;          // thread CPU seconds
  double saveWall, loadWall;  // wall seconds
  int bytes, values;
  int valuesAlike;  // a vec4f counted as five values, as the plain tree's array of four floats
};

template <class F>
void time_both(F&& f, double& cpu, double& wall) {
  cpu = best_thread_seconds(5, f);
  wall = best_seconds(5, f);
}

void print(const char* what, const Figures& f) {
  printf("  %-12s %9d values %10d bytes   save %7.2f Mvalues/s %7.1f MB/s   load %7.2f Mvalues/s %7.1f MB/s\n", what,
         f.values, f.bytes, f.values / f.save * 1e-6, f.bytes / f.save * 1e-6, f.values / f.load * 1e-6,
         f.bytes / f.load * 1e-6);
}

Figures script_data_figures(SQVM* vm, const sqbind::SqObject& graph) {
  Figures f{};
  f.values = count_values(vm, graph);
  f.valuesAlike = count_values(vm, graph, 5);
  time_both(
      [&] {
        MemOutputStream out;
        save_script_data(graph, out);
        finish_saving_script_data(out);
      },
      f.save, f.saveWall);
  MemOutputStream saved;
  save_script_data(graph, saved);
  finish_saving_script_data(saved);
  f.bytes = saved.bytes.size();
  time_both(
      [&] {
        MemInputStream in(saved.bytes.data, saved.bytes.size());
        HSQOBJECT raw;
        load_script_data(raw, in, vm);
        finish_loading_script_data(vm);
        sq_release(vm, &raw);
      },
      f.load, f.loadWall);
  return f;
}

Figures plain_figures(SQVM* vm, const sqbind::SqObject& tree) {
  Figures f{};
  f.values = count_values(vm, tree);
  f.valuesAlike = f.values;
  time_both(
      [&] {
        MemOutputStream out;
        save_data(tree, out);
      },
      f.save, f.saveWall);
  MemOutputStream saved;
  save_data(tree, saved);
  f.bytes = saved.bytes.size();
  time_both(
      [&] {
        MemInputStream in(saved.bytes.data, saved.bytes.size());
        benchmark_sink = load_data(in, vm).isNull();
      },
      f.load, f.loadWall);
  return f;
}

// The floor of any loader of this graph in this VM: the same objects, vec4f
// values, slots and references made straight through the VM's calls from
// values at hand (keys and the class made once), then released as the loads
// are. No stream to decode, no object table of a pass, no ending pass.
struct BareGraph {
  SQVM* vm;
  HSQOBJECT keys[5];  // id, v, a, b, n
  HSQOBJECT node;
  DynArray<HSQOBJECT> made;

  explicit BareGraph(SQVM* v) : vm(v) {
    const char* names[] = {"id", "v", "a", "b", "n"};
    for (int k = 0; k < 5; k++) {
      sq_pushstring(vm, names[k], -1);
      sq_getstackobj(vm, -1, &keys[k]);
      sq_addref(vm, &keys[k]);
      sq_poptop(vm);
    }
    sq_pushroottable(vm);
    sq_pushstring(vm, "Node", -1);
    sq_rawget(vm, -2);
    sq_getstackobj(vm, -1, &node);
    sq_addref(vm, &node);
    sq_pop(vm, 2);
  }
  ~BareGraph() {
    for (HSQOBJECT& k : keys) sq_release(vm, &k);
    sq_release(vm, &node);
  }
  void pushVec(float x, float y, float z, float w) {
    auto* v = static_cast<float*>(dlmalloc(16));
    v[0] = x, v[1] = y, v[2] = z, v[3] = w;
    sqbind::push_instance(vm, v, sqbind::ClassTag<SqVec4f>::tag(), "vec4f", &sqbind::releaseInstHook<SqVec4f>);
  }
  void build(int n) {
    made.resize(n);
    sq_newarray(vm, n);
    for (int i = 0; i < n; i++) {
      sq_pushinteger(vm, i);
      switch (i % 3) {
        case 0: sq_newtableex(vm, 4); break;
        case 1: sq_newarray(vm, 4); break;
        default: sq_pushobject(vm, node); sq_createinstance(vm, -1); sq_remove(vm, -2);
      }
      sq_getstackobj(vm, -1, &made[i]);
      HSQOBJECT a = made[i / 2], b = made[i / 3];
      if (i % 3 == 1) {
        sq_pushinteger(vm, 0), sq_pushinteger(vm, i), sq_rawset(vm, -3);
        sq_pushinteger(vm, 1), pushVec(float(i), 0, 0, 0), sq_rawset(vm, -3);
        sq_pushinteger(vm, 2), sq_pushobject(vm, a), sq_rawset(vm, -3);
        sq_pushinteger(vm, 3), sq_pushobject(vm, b), sq_rawset(vm, -3);
      } else {
        bool table = i % 3 == 0;
        auto put = [&] { table ? sq_newslot(vm, -3, SQFalse) : sq_rawset(vm, -3); };
        float f = float(i);
        sq_pushobject(vm, keys[table ? 0 : 4]), sq_pushinteger(vm, i), put();
        sq_pushobject(vm, keys[1]), table ? pushVec(f, 1, 2, 3) : pushVec(f, f, f, f), put();
        sq_pushobject(vm, keys[2]), sq_pushobject(vm, a), put();
        sq_pushobject(vm, keys[3]), sq_pushobject(vm, b), put();
      }
      sq_rawset(vm, -3);
    }
  }
};

double bare_graph_seconds(SQVM* vm, int n, bool wall) {
  BareGraph g(vm);
  auto once = [&] {
    g.build(n);
    sq_poptop(vm);
  };
  return wall ? best_seconds(5, once) : best_thread_seconds(5, once);
}

}  // namespace

int main() {
  init_timer();  // the log stamps its lines with the clock
  SQVM* vm = sqbind::create_vm(1024);
  bind_vec4f(vm);
  sqbind::compile_buffer(vm, kScript, int(sizeof(kScript) - 1), "bench");
  sq_pushroottable(vm);
  sq_call(vm, 1, SQFalse, SQTrue);
  sq_poptop(vm);
  printf("script data save and load (goals at 1e5: save within 3x, load within 2x of plain, per value)\n");
  for (int n : {1000, 10000, 100000}) {
    printf("%d objects\n", n);
    Figures shared = script_data_figures(vm, call(vm, "make_graph", n));
    Figures plain = plain_figures(vm, call(vm, "make_tree", n));
    print("script data", shared);
    print("plain", plain);
    auto ratio = [&](double a, double b) { return (a / shared.valuesAlike) / (b / plain.valuesAlike); };
    printf("  per value (%d values, a vec4f as its tree array), CPU: save %.2fx, load %.2fx of plain; wall: save %.2fx, load %.2fx\n",
           shared.valuesAlike, ratio(shared.save, plain.save), ratio(shared.load, plain.load),
           ratio(shared.saveWall, plain.saveWall), ratio(shared.loadWall, plain.loadWall));
    double bare = bare_graph_seconds(vm, n, false), bareWall = bare_graph_seconds(vm, n, true);
    printf("  floor, the same graph made through the VM's calls: %.2f Mvalues/s, per value CPU %.2fx, wall %.2fx of plain\n",
           shared.values / bare * 1e-6, ratio(bare, plain.load), ratio(bareWall, plain.loadWall));
    // Unequal units, kept beside the goal's figures for comparison with earlier runs.
    auto unequal = [&](double a, double b) { return (a / shared.values) / (b / plain.values); };
    printf("  per value with a vec4f counted as one value but its tree array as five, CPU: save %.2fx, load %.2fx\n",
           unequal(shared.save, plain.save), unequal(shared.load, plain.load));
  }
  sqbind::close_vm(vm);
  return 0;
}
