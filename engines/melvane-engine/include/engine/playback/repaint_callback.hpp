#pragma once
// What the engine's threads call to ask the window for a frame.

#include <functional>

namespace engine {

using RepaintCallback = std::function<void()>;  // thread-safe

}  // namespace engine
