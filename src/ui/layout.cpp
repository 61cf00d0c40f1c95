#include "ui/layout.hpp"

namespace tarnivex::layout {

namespace {
int floor_half(int n) { return n >= 0 ? n / 2 : -((-n + 1) / 2); }
}  // namespace

Geometry centred(int screen_width, int screen_height, int width, int height) {
    return Geometry{width, height, floor_half(screen_width - width), floor_half(screen_height - height)};
}

std::string geometry_text(const Geometry& g) {
    return std::to_string(g.width) + "x" + std::to_string(g.height) + "+" + std::to_string(g.x) + "+" +
           std::to_string(g.y);
}

}  // namespace tarnivex::layout
