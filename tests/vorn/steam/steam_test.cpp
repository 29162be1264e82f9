/*
 * Runs the Steam wrapper with a simulated client absent and then present. Callbacks are registered
 * for an event id, events are posted to the layer, and run_steam_callbacks delivers them. The
 * handler records its calls in globals shared by both tests, so each test clears the counter
 * first.
 */
#include "steam.h"

#include <gtest/gtest.h>

#include "steam_layer.h"

namespace {

int calls = 0;
uint8_t last_param = 0;
void on_overlay(void* param) {
  calls++;
  last_param = *static_cast<uint8_t*>(param);
}

TEST(Steam, WithoutClientEverythingIsInert) {
  steam_layer_simulate_client(false);
  testing::internal::CaptureStdout();
  init_steam();
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("Error initializing Steam API"), std::string::npos);
  EXPECT_FALSE(is_steam_initialized());
  calls = 0;
  _register_steam_callback(reinterpret_cast<void*>(on_overlay), 331, 1);
  uint8_t on = 1;
  steam_layer_post_callback(331, &on, 1);
  run_steam_callbacks();
  EXPECT_EQ(calls, 0);
  close_steam();
}

TEST(Steam, SameFunctionTwiceRunsTwiceAndGoesInOneRemoval) {
  steam_layer_simulate_client(true);
  testing::internal::CaptureStdout();
  init_steam();
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("Steam API init OK"), std::string::npos);
  EXPECT_NE(out.find("Steam input init OK"), std::string::npos);
  ASSERT_TRUE(is_steam_initialized());
  calls = 0;
  _register_steam_callback(reinterpret_cast<void*>(on_overlay), 331, 1);
  _register_steam_callback(reinterpret_cast<void*>(on_overlay), 331, 1);
  uint8_t on = 1;
  steam_layer_post_callback(331, &on, 1);
  steam_layer_post_callback(332, &on, 1);  // nobody listens to this id
  run_steam_callbacks();
  // One event with id 331 reaches both registrations, giving 2; the event with id 332 adds
  // nothing.
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(last_param, 1);
  remove_steam_callback(reinterpret_cast<void*>(on_overlay));
  steam_layer_post_callback(331, &on, 1);
  run_steam_callbacks();
  // A count of 3 here would mean that the single removal had left one of the two registrations
  // behind.
  EXPECT_EQ(calls, 2);
  close_steam();
  EXPECT_FALSE(is_steam_initialized());
  // Leaves the simulated client absent, so that this choice does not carry over to later tests.
  steam_layer_simulate_client(false);
}

}  // namespace
