// A show on the headless backend: tiny picture files, a fresh settings
// record and data file, and helpers that move the virtual clock.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "gfx/Geometry.h"
#include "platform/headless/HeadlessEventLoop.h"
#include "platform/headless/HeadlessWindows.h"

namespace showtest {

// Writes a solid 24-bit BMP picture.
void WriteBmp(const std::string& path, int width, int height, gfx::Color color);

class ShowFixture : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  platform::headless::HeadlessWindows& Win() { return platform::headless::TestWindows(); }
  platform::headless::HeadlessEventLoop& Loop() { return platform::headless::HeadlessEventLoop::Current(); }

  // Makes pictures named `names` (BMP files, each its own colour) and puts
  // them into the picture list as "(File) <path>" entries, in this order.
  void UsePictures(const std::vector<std::string>& names);
  std::string PicturePath(const std::string& name) const { return (dir_ / name).string(); }
  std::string Entry(const std::string& name) const { return "(File) " + PicturePath(name); }
  // Sets the data file's text (sections [effects], [intervals], [captions]...).
  void DataFile(const std::string& text);

  // Advances the virtual clock in small steps until `done` holds or
  // `limitMs` passed; returns whether it held.
  bool RunUntil(const std::function<bool()>& done, std::uint32_t limitMs = 60000);
  void Advance(std::uint32_t ms) { Loop().AdvanceTime(ms); }

  std::filesystem::path dir_;
};

}  // namespace showtest
