/*
 * Keeps the settings tree in memory with a flag that folds any number of save requests into one
 * write, made when write_requested_devtools_config is next called.
 */
#include "devtoolsConfig.h"

#include "misc/qy_log.h"

namespace {

constexpr const char* CONFIG_FILE = "devtools.cfg";

ConfigNode devtools_cfg;
bool save_requested = false;

}  // namespace

ConfigNode& get_devtools_config() { return devtools_cfg; }

void save_devtools_config() { save_requested = true; }

void load_devtools_config() {
  devtools_cfg.clear();
  devtools_cfg.load(CONFIG_FILE);
}

bool devtools_config_save_requested() { return save_requested; }

void write_requested_devtools_config() {
  if (!save_requested) return;
  // Cleared before the write, so a file that cannot be written is not tried again every frame.
  save_requested = false;
  if (!devtools_cfg.save(CONFIG_FILE)) debug("could not write %s", CONFIG_FILE);
}

bool get_devtools_bool(const ConfigNode& node, const char* name, bool def) {
  return node.getInt(name, def ? 1 : 0) != 0;
}
