// TopologyScene: one topology as a user's geodatabase holds it, read from a scene file of
// tests/topology/scenes (the format is in that folder's README): the frame of its spatial reference
// and cluster tolerance, the XY rank of each of its five classes, its rules and its features in the
// order they were stored. Tests load it into a topology on a file; the benchmarks feed it to the
// engine. Header-only, no dependency.
#pragma once

#include <cstdint>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace test_support {

struct TopologyScene {
  using Part = std::vector<std::pair<double, double>>;
  struct Rule {
    int32_t type = 0;
    std::string origin, destination;  // destination empty for a rule of the origin class alone
  };
  struct Feature {
    std::string className;
    std::vector<Part> parts;
  };

  std::string about;  // the first line, what goes wrong in the scene
  double x0 = 0, y0 = 0, span = 0, units = 1, tolerance = 0;
  std::map<std::string, int32_t> ranks;  // class name -> XY rank
  std::vector<Rule> rules;
  std::vector<Feature> features;

  // The five classes of every scene, with their geometry kinds (1 point, 3 polyline, 4 polygon).
  static constexpr std::pair<const char*, int32_t> kClasses[] = {
      {"PolyA", 4}, {"PolyB", 4}, {"LineA", 3}, {"LineB", 3}, {"Points", 1}};
};

// The scene in the file at `path`. Throws std::runtime_error naming the file and line it cannot read.
inline TopologyScene ReadTopologyScene(const std::string& path) {
  std::ifstream file(path);
  if (!file) throw std::runtime_error("cannot open the scene " + path);
  TopologyScene scene;
  std::string line;
  for (int number = 1; std::getline(file, line); ++number) {
    std::istringstream words(line);
    std::string word;
    if (!(words >> word)) continue;
    bool read = true;
    if (word == "#") {
      if (scene.about.empty()) scene.about = line.substr(line.find('#') + 2);
    } else if (word == "frame") {
      read = bool(words >> scene.x0 >> scene.y0 >> scene.span >> scene.units >> scene.tolerance);
    } else if (word == "rank") {
      std::string name;
      read = bool(words >> name >> scene.ranks[name]);
    } else if (word == "rule") {
      TopologyScene::Rule rule;
      read = bool(words >> rule.type >> rule.origin >> rule.destination);
      if (rule.destination == "-") rule.destination.clear();
      scene.rules.push_back(rule);
    } else if (word == "shape") {
      TopologyScene::Feature feature;
      size_t parts = 0;
      read = bool(words >> feature.className >> parts);
      for (size_t p = 0; read && p < parts; ++p) {
        size_t vertices = 0;
        read = bool(words >> vertices);
        TopologyScene::Part& part = feature.parts.emplace_back(vertices);
        for (auto& [x, y] : part) read = read && bool(words >> x >> y);
      }
      scene.features.push_back(std::move(feature));
    } else {
      read = false;
    }
    if (!read) throw std::runtime_error(path + ":" + std::to_string(number) + ": cannot read the line");
  }
  return scene;
}

}  // namespace test_support
