// The uniform source behind random_integer, replaceable for tests.
#pragma once

#include <functional>

namespace game {

constexpr int kUniformMax = 32767;

// Installs a source of whole numbers 0 to 32767; an empty function puts the
// built-in generator back. A source that gives only 32767 keeps the deal
// probing for ever once the 52 is gone: scripted sources mix in other values.
void set_uniform_source(std::function<int()> source);

// random_integer's scaling of one uniform value r (0 to 32767) to 0..n.
int scale_uniform(int r, int n);

}  // namespace game
