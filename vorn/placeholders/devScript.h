// Placeholder for the script hosts (world, fx and sky scripts) until they
// exist: with "devkeys" set, one reloadable VM runs the sample developer script
// "dev/imgui_sample.nut" with the common script library and ImGui, its
// "do_imgui" is called inside each ImGui frame, and it is reloaded once a
// second when edited; failures go to the error bar. The script hosts delete
// this file and its .cpp.
#pragma once

void init_dev_script();
void dev_script_imgui();
void check_dev_script();
void close_dev_script();
