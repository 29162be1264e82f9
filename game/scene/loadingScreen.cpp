#include "loadingScreen.h"

bool show_loading_screen = false;
std::mutex loading_mutex;
String loading_text;
float loading_progress = -1;
bool loading_bg_grabbed = false;
float loading_phase = 0;

void show_progress(const char* text, float progress) {
  std::lock_guard<std::mutex> lock(loading_mutex);
  loading_text = String();
  if (text && *text) loading_text = String(text);
  loading_progress = progress;
}
