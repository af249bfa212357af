#include "runPlaces.h"

#include "runRecorder.h"

#include <cmath>

bool runPlaces(const runRecorder& recording, const std::string&,
               std::vector<runPagePlace>& places, std::string&) {
  const auto& elements = recording.elements();
  places.assign(elements.size(), runPagePlace{0, 0});
  std::size_t vertices = 0;
  for (const auto& e : elements) vertices += e.edge ? 0 : 1;
  const auto side = static_cast<std::size_t>(std::ceil(std::sqrt(static_cast<double>(vertices))));
  std::size_t k = 0;
  for (std::size_t id = 0; id < elements.size(); ++id) {
    if (elements[id].edge) continue;
    places[id] = runPagePlace{static_cast<double>(k % side) * 80.0,
                              static_cast<double>(k / side) * 80.0};
    ++k;
  }
  return true;
}
