#pragma once
// The fonts every editor builds: the kit's at the editor's display scale,
// with the CJK font covering every character the plug-in ships in its texts
// (the ranges generated at build time). [any-thread]

#include "kavri/font_definitions.hpp"

namespace sorvint {

// `scale` as the editor applies it (0.5 to 4).
kavri::FontOptions editor_font_options(float scale);

}  // namespace sorvint
